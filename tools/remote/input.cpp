/*
 * A viewer's pointer and keys as the person's at the pixel screen. RFB sends
 * the pointer as a position and the mask of the buttons held, so a press or
 * a release is a bit that changed; keys come as X11 key symbols, going down
 * and up, with the modifiers as keys of their own.
 */
#include "qvremote.h"

#include <input.h>

#include <algorithm>
#include <cctype>

namespace qr {

namespace {

/* X11 key symbols the platform's keyboard has a key for. */
constexpr uint32_t kXkBackSpace = 0xff08, kXkTab = 0xff09, kXkReturn = 0xff0d, kXkEscape = 0xff1b,
                   kXkLeft = 0xff51, kXkUp = 0xff52, kXkRight = 0xff53, kXkDown = 0xff54, kXkHelp = 0xff6a,
                   kXkKpEnter = 0xff8d, kXkF1 = 0xffbe, kXkF10 = 0xffc7, kXkDelete = 0xffff;
constexpr uint32_t kXkShiftL = 0xffe1, kXkShiftR = 0xffe2, kXkMetaL = 0xffe7, kXkMetaR = 0xffe8,
                   kXkAltR = 0xffea, kXkSuperL = 0xffeb, kXkSuperR = 0xffec;

constexpr int kLeftBit = 1, kRightBit = 4, kWheelUpBit = 8, kWheelDownBit = 16;

} // namespace

uint16_t RawKeyOf(uint32_t keysym)
{
    switch (keysym) {
    case kXkEscape: return qs::rawkey::kEsc;
    case kXkReturn:
    case kXkKpEnter: return qs::rawkey::kReturn;
    case kXkBackSpace: return qs::rawkey::kBackspace;
    case kXkTab: return qs::rawkey::kTab;
    case kXkDelete: return qs::rawkey::kDel;
    case kXkUp: return qs::rawkey::kUp;
    case kXkDown: return qs::rawkey::kDown;
    case kXkLeft: return qs::rawkey::kLeft;
    case kXkRight: return qs::rawkey::kRight;
    case kXkHelp: return qs::rawkey::kHelp;
    case ' ': return qs::rawkey::kSpace;
    default: break;
    }
    if (keysym >= kXkF1 && keysym <= kXkF10)
        return static_cast<uint16_t>(qs::rawkey::kF1 + (keysym - kXkF1));
    if (keysym > ' ' && keysym < 0x7f)
        return qs::rawkey::OfCharacter(static_cast<char>(keysym));
    return 0;
}

void ViewerInput::Apply(const ViewerEvent& e, uint32_t ms)
{
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [&](const auto& v) { return v.first == e.viewer; });
    if (it == viewers_.end()) {
        viewers_.emplace_back(e.viewer, State{});
        it = viewers_.end() - 1;
    }
    if (e.kind == ViewerEvent::kPointer)
        Pointer(it->second, e, ms);
    else
        Key(it->second, e);
}

void ViewerInput::Pointer(State& st, const ViewerEvent& e, uint32_t ms)
{
    const int x = std::max(0, e.x), y = std::max(0, e.y);
    if (x != st.x || y != st.y)
        input_.Move(x, y);
    st.x = x, st.y = y;
    const int pressed = e.buttons & ~st.buttons, released = st.buttons & ~e.buttons;
    input_.SetShift(st.shift);
    for (auto [bit, button] : {std::pair{kLeftBit, qs::ScreenInput::kLeft}, std::pair{kRightBit, qs::ScreenInput::kRight}}) {
        if (pressed & bit)
            input_.Press(button, x, y, ms);
        if (released & bit)
            input_.Release(button, x, y);
    }
    // The wheel turned towards the person scrolls down, three rows a notch.
    if (pressed & kWheelUpBit)
        input_.Wheel(x, y, -3);
    if (pressed & kWheelDownBit)
        input_.Wheel(x, y, 3);
    st.buttons = e.buttons;
}

void ViewerInput::Key(State& st, const ViewerEvent& e)
{
    switch (e.keysym) {
    case kXkShiftL:
    case kXkShiftR:
        st.shift = e.down;
        input_.SetShift(e.down);
        return;
    case kXkMetaL:
    case kXkMetaR:
    case kXkAltR:
    case kXkSuperL:
    case kXkSuperR:
        st.command = e.down; // the platform's command key
        return;
    default: break;
    }
    const bool character = e.keysym >= ' ' && e.keysym < 0x7f;
    if (character && st.command) {
        if (e.down && std::isalnum(static_cast<int>(e.keysym)))
            input_.CommandKey(static_cast<char>(e.keysym));
        return;
    }
    // A character's raw key goes with the character, which an integer
    // gadget being typed into takes instead.
    const uint16_t raw = RawKeyOf(e.keysym);
    if (raw && (!character || !input_.Typing() || !std::isalnum(static_cast<int>(e.keysym))))
        input_.Key(raw, e.down);
    if (character && e.down)
        input_.Type(static_cast<char>(e.keysym));
}

} // namespace qr
