#ifndef QUORVDESK_DISPLAY_H
#define QUORVDESK_DISPLAY_H
/*
 * A way of showing the desktop and of taking a person's input: the terminal,
 * a window of the host, a script played, a remote viewer, or none at all.
 * App::Run is the one loop over a Display: it wakes on the desktop's changes
 * and on the display's input, paces the frames, presents each with what it
 * damaged, and ends the run the same way whatever shows it. A backend only
 * shows and listens; what input does it asks of the Ui by its named actions
 * (Ui::OpenARexxPrompt, Ui::MoveWindow, ...) and, for a display of pixels, of
 * the PixelDesk it shows, in the screen's pixels.
 *
 * A frame, for the loop: the desktop's changes since the last one are
 * drained, the Ui reads the desktop once (Ui::Refresh), a display of pixels
 * has its PixelDesk drawn from what was read, and Present gets the boxes that
 * changed. Input is answered at once; changes alone are drawn at most once
 * every Pace(), so that a pane filling fast costs a frame a pace, not one a
 * line.
 */
#include <chrono>
#include <optional>
#include <vector>

namespace qd {

class PixelDesk;

/* A box in the screen's pixels. */
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

/* A size in the screen's pixels. */
struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

/* What a Wait is to wake for. */
struct Waiting {
    using Clock = std::chrono::steady_clock;
    /* The desktop's change descriptor (Desktop::ChangeFd), readable once the
     * desktop has changed since the loop's last frame; -1 where the host could
     * not make one (then look again at least every kPollMs). */
    int changeFd = -1;
    /* Whether a change is to end the wait; false while a frame is due anyway
     * and only input may bring it sooner. */
    bool changes = true;
    /* When the wait ends by itself (the pace's end, a message leaving the
     * message area); nullopt for never. */
    std::optional<Clock::time_point> until;
    static constexpr int kPollMs = 100;
    /* Milliseconds until `until` (0 once past), for poll(2): -1 for none, or
     * kPollMs at most where changes are to be seen without a descriptor. */
    int TimeoutMs() const;
};

class Display {
public:
    using Clock = std::chrono::steady_clock;
    /* What ended a Wait. */
    enum class Woke {
        kInput,   // the person did something that shows: a frame at once
        kChanged, // the desktop changed: a frame within the pace
        kTime,    // `until` came
        kGone,    // nothing more will come from it (a terminal hung up, a script's end): the run ends
    };

    virtual ~Display() = default;

    /* The shortest time between two frames drawn for the desktop's changes alone. */
    virtual Clock::duration Pace() const = 0;
    /* The screen's size in pixels as this display would show it, nullopt when
     * it takes the desktop's as it is. The loop resizes the desktop's screen
     * whenever this says another size. */
    virtual std::optional<Size> ScreenSize() const { return std::nullopt; }
    /* The pixel screen it shows, which the loop draws for each frame; null for
     * a display that draws no pixels (cells, text or nothing). */
    virtual PixelDesk* Pixels() { return nullptr; }
    /* Shows the frame the Ui has just read: damage is what of Pixels()
     * changed since the frame presented before (empty for a display without
     * pixels, or when nothing changed there). */
    virtual void Present(const std::vector<Box>& damage) = 0;
    /* Takes input until something shows or w says to stop (see Waiting),
     * handing it to the Ui's actions or the PixelDesk's input. */
    virtual Woke Wait(const Waiting& w) = 0;

    /* Whether the run ends once every client has ended (a person's display);
     * a script plays on to its end. */
    virtual bool EndsWithClients() const { return true; }
    /* The run is over: before the clients are told to quit. */
    virtual void Close() {}
    /* The clients have been stopped; quitByThemselves when they ended before
     * anyone asked them to. Says so on standard output by default. */
    virtual void Ended(bool quitByThemselves);
    /* The process's exit status for this run. */
    virtual int Status() const { return 0; }
};

} // namespace qd

#endif
