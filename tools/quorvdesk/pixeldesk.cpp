/* The pixel screen and its input for the displays of pixels: drawn once a frame from the Ui's reading, the damage gathered. */
#include "pixeldesk.h"

#ifdef QV_HAVE_CAIRO
#include "app.h"

#include <algorithm>
#include <tuple>

namespace qd {

PixelDesk::PixelDesk(App& app) : app_(app), input_(app.desk(), screen_) {}

bool PixelDesk::Draw(std::vector<Box>* damage)
{
    Ui& ui = app_.ui();
    std::string why;
    qs::Held held = input_.held();
    if (over_)
        held.window = over_();
    overTitle_.reset();
    if (held.window)
        overTitle_ = held.window->title;
    if (!screen_.Draw(ui.view(), held, &why)) {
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
    std::vector<Box> boxes;
    for (const qs::Rect& r : drawn) {
        const int x0 = std::max(0, r.x), x1 = std::min(screen_.width(), r.x + r.width);
        const int y0 = std::max(0, r.y), y1 = std::min(screen_.height(), r.y + r.height);
        if (x0 < x1 && y0 < y1)
            boxes.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    // A pane's rows come as a box each: those of one column that touch are
    // handed on as one, a box a display copies and sends at once.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return std::tie(a.x, a.width, a.y) < std::tie(b.x, b.width, b.y);
    });
    for (const Box& b : boxes) {
        Box* last = damage->empty() ? nullptr : &damage->back();
        if (last && last->x == b.x && last->width == b.width && b.y <= last->y + last->height)
            last->height = std::max(last->height, b.y + b.height - last->y);
        else
            damage->push_back(b);
    }
    return true;
}

bool PixelDesk::OnOverClose(int x, int y) const
{
    if (!overTitle_)
        return false;
    // The last of that title: it is drawn over the windows, which may share it.
    const std::vector<qs::Spot>& spots = screen_.spots();
    for (auto s = spots.rbegin(); s != spots.rend(); ++s)
        if (s->kind == qs::SpotKind::CloseGadget && s->text == *overTitle_)
            return x >= s->x && x < s->x + s->width && y >= s->y && y < s->y + s->height;
    return false;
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
