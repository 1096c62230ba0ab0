#ifndef QVSCREEN_INPUT_H
#define QVSCREEN_INPUT_H
/*
 * The person's mouse and keyboard at the pixel screen, as the platform takes
 * them: a press, a move and a release at a pixel become the desktop's input
 * (a menu pick, a gadget used, a window moved), found from where the screen
 * was drawn (its spots) and the boxes the desktop's views give. Any backend
 * that shows a PixelScreen and reads a pointer (a window of the host, a test)
 * drives it the same way. It draws the screen itself whenever what the
 * person holds open changes (the menus with the right button), so that each
 * next event meets the spots the person sees.
 */
#include "screen.h"

#include <devices/rawkeycodes.h>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

/* The platform's raw key codes of the keys a host keyboard has too. */
namespace rawkey {
constexpr uint16 kSpace = RAWKEY_SPACE, kBackspace = RAWKEY_BACKSPACE, kTab = RAWKEY_TAB, kReturn = RAWKEY_RETURN;
constexpr uint16 kEsc = RAWKEY_ESC, kDel = RAWKEY_DEL;
constexpr uint16 kUp = RAWKEY_CRSRUP, kDown = RAWKEY_CRSRDOWN, kRight = RAWKEY_CRSRRIGHT, kLeft = RAWKEY_CRSRLEFT;
constexpr uint16 kF1 = RAWKEY_F1; // F1 to F10 follow each other
constexpr uint16 kHelp = RAWKEY_HELP;
/* A letter's or digit's key by its place on the keyboard; 0 for another character. */
uint16 OfCharacter(char c);
} // namespace rawkey

class ScreenInput {
public:
    enum Button { kLeft, kRight };
    /* Two presses of the left button on one app icon within this are a double-click. */
    static constexpr uint32_t kDoubleClickMs = 500;

    ScreenInput(host::Desktop& desk, PixelScreen& screen);

    /* Pointer events at screen pixels; ms a time in milliseconds (any origin,
     * the same for all), for double-clicks. */
    void Press(Button b, int x, int y, uint32_t ms);
    void Release(Button b, int x, int y);
    void Move(int x, int y);
    /* The wheel: steps rows down (negative: up) in the pane under the pointer. */
    void Wheel(int x, int y, int steps);

    /* A key going down or up, to the active window as its raw key (to the
     * font requester while it is up). */
    void Key(uint16 rawCode, bool down);
    /* A character typed: into the integer gadget the left button chose (digits,
     * a minus), else nothing; true when taken. */
    bool Type(char c);
    /* The command key with a character: the active window's menu item of that
     * shortcut is picked. True when there was one. */
    bool CommandKey(char c);

    /* Shift held (with the pointer: a click extends a selection). */
    void SetShift(bool held) { shift_ = held; }
    /* The pane rows selected, a line each; empty with none. TakeCopy: a
     * double-click on a row asked for it to be copied (cleared by reading). */
    std::string SelectedText() const;
    bool TakeCopy();
    void ClearSelection() { held_.selection.reset(); redraw_ = true; }

    /* What the person holds open, to draw the screen with. */
    const Held& held() const { return held_; }
    /* Whether the screen has to be drawn again for something only this
     * knows (the menus opened or closed, an item lit); cleared by reading. */
    bool TakeRedraw();
    /* What its own drawings of the screen repainted since the last call (a
     * backend that copies only the damage out adds it to the next Draw's). */
    std::vector<Rect> TakeDamage();
    /* What the last act did or why it did nothing, for a message line; empty
     * when nothing was said. Cleared by reading. */
    std::string TakeNote();
    /* What the person did that reached the desktop, a line each, as a log
     * keeps it ("menu: 68K Client / Pause", "close gadget of \"...\"").
     * Cleared by reading. */
    std::vector<std::string> TakeActs();
    /* The integer gadget being typed into, as window/label, and what has
     * been typed there so far. */
    std::optional<std::pair<std::string, std::string>> Typing() const;

private:
    struct Hit; // what lies under a pixel
    Hit HitAt(int x, int y) const;
    void Draw();
    void Note(std::string s) { note_ = std::move(s); }
    void Did(std::string s) { acts_.push_back(std::move(s)); }
    std::string MenuName(const std::vector<std::pair<int, int>>& items) const;
    void MenuMove(int x, int y);
    std::vector<std::pair<int, int>> MenuItemsAt(int x, int y) const;
    void ScrollBy(const std::string& window, std::size_t pane, long by);
    void Zoom(const std::string& window);
    void EndTyping(bool enter);

    host::Desktop& desk_;
    PixelScreen& screen_;
    Held held_;
    bool redraw_ = false;
    std::vector<Rect> damage_;
    std::string note_;
    std::vector<std::string> acts_;
    std::string menuWindow_;                // the window whose menus the right button shows
    std::vector<std::pair<int, int>> marked_; // picked with the left button while the right is held

    /* What the left button pressed, until its release. */
    struct Armed {
        enum class What { None, Close, Iconify, Zoom, Depth, TitleBar, Size, Knob, Button, Chooser, PaneRows, ReqButton };
        What kind = What::None;
        std::string window, text;
        int x0 = 0, y0 = 0;           // where it was pressed
        int left = 0, top = 0;        // the window's box at the press (drag), or its inner size (size)
        std::size_t pane = 0;
        int knobY = 0, knobRoom = 0;  // the knob's offset in its track, and how far it can go
        uint32 range = 0;
        Rect box;                     // the spot's or gadget's box, for "release inside"
    };
    std::optional<Armed> armed_;
    struct LastClick {
        std::string icon; // the app icon, or the window of the pane's row
        uint32_t ms = 0;
        int index = -1; // the pane's row
    } lastIcon_, lastRowClick_;
    bool shift_ = false, copyNow_ = false;
    /* The row of a pane at a pixel's y (the last one below the rows). */
    std::optional<uint32> RowAt(const host::WindowView& w, std::size_t pane, int y) const;
    struct LastRow { // the font requester's row pressed last, for a double-click
        int list = -1, index = -1;
        uint32_t ms = 0;
    } lastRow_;
    std::map<std::string, host::ViewBox> unzoomed_; // a zoomed window's box before, by title
    std::optional<std::pair<std::string, std::string>> typing_;
    std::string typed_;
};

} // namespace qs

#endif
