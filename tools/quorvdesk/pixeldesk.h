#ifndef QUORVDESK_PIXELDESK_H
#define QUORVDESK_PIXELDESK_H
/*
 * The desktop as a display of pixels shows it: the pixel screen, drawn from
 * the Ui's reading of the desktop once a frame, and the person's pointer and
 * keys at its pixels (qs::ScreenInput). A window of the host and a remote
 * view each show one; what either does with input beyond the screen (its
 * own keys, a clipboard) is its own.
 */
#ifdef QV_HAVE_CAIRO
#include "display.h"

#include <input.h>
#include <screen.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qd {

class App;

class PixelDesk {
public:
    explicit PixelDesk(App& app);

    /* Draws the screen as the Ui read it last (and as the person holds its
     * menus), and adds to *damage what changed since the last Draw: its own
     * repaint and what the input drew meanwhile, all of it when Invalidate
     * asked. False when nothing could be drawn (the font is missing: said in
     * the message area). A font the drawing lacked is said once. */
    bool Draw(std::vector<Box>* damage);
    /* The next Draw's damage is the whole screen (the shown copy was lost). */
    void Invalidate() { whole_ = true; }

    qs::PixelScreen& screen() { return screen_; }
    const qs::PixelScreen& screen() const { return screen_; }
    qs::ScreenInput& input() { return input_; }
    const qs::ScreenInput& input() const { return input_; }

    /* After the input was given an event: the acts it did to the log, its
     * note to the message area, a copy it asked for to copy. True when the
     * screen shows something else now. */
    bool AfterInput(const std::function<void()>& copy);
    /* A window of the display's own drawn over the screen while over gives
     * one (the help, the log), asked at each Draw. */
    void SetOver(std::function<std::optional<qs::TextWindow>()> over) { over_ = std::move(over); }
    /* Whether a point of the screen is on the close gadget of that window as
     * the last Draw drew it (false while none is up). */
    bool OnOverClose(int x, int y) const;

private:
    App& app_;
    qs::PixelScreen screen_;
    qs::ScreenInput input_;
    bool whole_ = true;
    std::set<std::string> notes_; // the drawing's notes already said
    std::function<std::optional<qs::TextWindow>()> over_;
    std::optional<std::string> overTitle_; // of the window over drawn last
};

} // namespace qd

#endif
#endif
