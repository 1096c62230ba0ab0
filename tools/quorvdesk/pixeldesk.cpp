/* The pixel screen and its input for the displays of pixels: drawn once a frame from the Ui's reading, the damage gathered. */
#include "pixeldesk.h"

#ifdef QV_HAVE_CAIRO
#include "app.h"

namespace qd {

PixelDesk::PixelDesk(App& app) : app_(app), input_(app.desk(), screen_) {}

bool PixelDesk::Draw(std::vector<Box>* damage)
{
    Ui& ui = app_.ui();
    std::string why;
    if (!screen_.Draw(ui.view(), input_.held(), &why)) {
        ui.Message(why);
        return false;
    }
    for (const std::string& note : screen_.notes())
        if (notes_.insert(note).second)
            ui.Message(note); // once each: a font not installed stays so
    std::vector<qs::Rect> drawn = input_.TakeDamage();
    if (std::exchange(whole_, false)) {
        damage->push_back({0, 0, screen_.width(), screen_.height()});
        return true;
    }
    drawn.insert(drawn.end(), screen_.damage().begin(), screen_.damage().end());
    for (const qs::Rect& r : drawn) {
        const int x0 = std::max(0, r.x), x1 = std::min(screen_.width(), r.x + r.width);
        const int y0 = std::max(0, r.y), y1 = std::min(screen_.height(), r.y + r.height);
        if (x0 < x1 && y0 < y1)
            damage->push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return true;
}

bool PixelDesk::AfterInput(const std::function<void()>& copy)
{
    Ui& ui = app_.ui();
    if (input_.TakeCopy() && copy)
        copy();
    for (const std::string& act : input_.TakeActs())
        ui.Note("command", act);
    if (std::string note = input_.TakeNote(); !note.empty())
        ui.Message(note);
    return input_.TakeRedraw();
}

} // namespace qd

#endif
