/*
 * The person using a settings window's gadgets, and the font requester. A
 * gadget's state changes under the desktop's lock, where the program's
 * SetAttrs and GetAttr and the views also find it; its message is queued
 * afterwards, as every input is.
 */
#include "Desktop.h"

#include "../toolkit/gadgets.h"
#include "../toolkit/window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace host {

namespace {
/* Two names of one font: case does not count, nor ".font". */
bool SameName(std::string a, std::string b)
{
    // Both names go through the same steps, so "Topaz.font" and "topaz" compare equal.
    auto plain = [](std::string& s) {
        // The test asks for more than five characters, so a name that is just ".font" stays as it
        // is and does not become empty.
        if (s.size() > 5 && s.compare(s.size() - 5, 5, ".font") == 0)
            s.resize(s.size() - 5);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can be.
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    plain(a);
    plain(b);
    return a == b;
}
} // namespace

// Zero stands for "no size": an empty field gives it, and FontOK refuses to answer with it.
int FontRequestView::ChosenSize() const
{
    // Sizes the platform's fonts come in: from 1 to 999 pixels.
    const int n = sizeText.empty() ? 0 : std::atoi(sizeText.c_str());
    return std::clamp(n, 0, 999);
}

// The common path of the gadget calls below: takes picks the kind of gadget, use changes its state
// and returns the code its message carries. False means no window, no matching gadget or a
// disabled one. A gadget that does not report its release still changes, and the call succeeds
// without a message.
bool Desktop::UseGadget(std::string_view title, std::string_view text,
                        const std::function<bool(const GadgetObject*)>& takes,
                        const std::function<uint16(GadgetObject*)>& use)
{
    InputTarget t;
    GadgetObject* used = nullptr;
    uint16 code = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        WindowObject* w = InputWindow(title);
        if (!w)
            return false;
        // Text and kind must both match, so a gadget of another kind with the same text is passed
        // over. The first match ends the search, even if it turns out to be disabled.
        for (const WindowObject::ShownGadget& s : w->Gadgets())
            if (s.text == text && takes(s.gadget)) {
                used = s.gadget;
                break;
            }
        if (!used || used->disabled())
            return false;
        code = use(used);
        Changed();
        if (!used->reportsRelease())
            return true;
        // The target is taken while the lock still holds the window in place; Queue below runs
        // after this scope has given the lock up.
        t = TargetOf(w);
    }
    return Queue(t, IDCMP_GADGETUP, code, AsObject(used));
}

bool Desktop::ClickGadget(std::string_view window, std::string_view text)
{
    // A getfont gadget is a button too: the program answers its release with
    // the font requester.
    return UseGadget(
        window, text,
        [](const GadgetObject* g) {
            return dynamic_cast<const ButtonObject*>(g) || dynamic_cast<const CheckBoxObject*>(g) ||
                   dynamic_cast<const GetFontObject*>(g);
        },
        [](GadgetObject* g) -> uint16 {
            // A check box sends its new state as the code, 1 or 0; the other two kinds send 0.
            if (auto* box = dynamic_cast<CheckBoxObject*>(g))
                return box->Toggle() ? 1 : 0;
            return 0;
        });
}

bool Desktop::TypeNumber(std::string_view window, std::string_view label, std::string_view typed)
{
    // The first function admits only integer gadgets, which is what makes the unchecked
    // static_cast in the second one valid.
    return UseGadget(
        window, label, [](const GadgetObject* g) { return dynamic_cast<const IntegerObject*>(g) != nullptr; },
        [&](GadgetObject* g) { return static_cast<uint16>(static_cast<IntegerObject*>(g)->Type(typed)); });
}

bool Desktop::Choose(std::string_view window, std::string_view label, int choice)
{
    return UseGadget(
        window, label, [](const GadgetObject* g) { return dynamic_cast<const ChooserObject*>(g) != nullptr; },
        [&](GadgetObject* g) { return static_cast<uint16>(static_cast<ChooserObject*>(g)->Select(choice)); });
}

// Blocks the calling thread until another thread answers or the desktop closes. The waits release
// one level of the recursive lock, so a caller must not already hold m_, or no answer could get
// in.
std::optional<Desktop::FontChoice> Desktop::ShowFontRequester(const FontRequestView& v)
{
    std::unique_lock<std::recursive_mutex> g(m_);
    // One at a time, as with requesters.
    reqCv_.wait(g, [&] { return !fontRequest_ || closing_; });
    if (closing_)
        return std::nullopt;
    fontRequest_ = v;
    {
        // The lists: every font offered, the one it starts from chosen (added
        // when it is not offered), at its size.
        FontRequestView& r = *fontRequest_;
        r.names.clear();
        for (const FontEntry& e : fonts_)
            r.names.push_back(e.name);
        int at = -1;
        // There is no break, so of several equal names the last is chosen.
        for (std::size_t i = 0; i < r.names.size(); ++i)
            if (SameName(r.names[i], v.fontName))
                at = static_cast<int>(i);
        // With three fonts offered and an unknown one asked for, the name is added at index 3 and
        // chosen. With no name asked for, at stays -1 and the first font is taken.
        if (at < 0 && !v.fontName.empty()) {
            r.names.push_back(v.fontName);
            at = static_cast<int>(r.names.size()) - 1;
        }
        // The size is set before the pick so that FontPickName can look for it in the font's list.
        r.sizeText = v.fontSize > 0 ? std::to_string(v.fontSize) : std::string();
        FontPickName(r, std::max(at, 0));
        // FontPickName may have replaced an unlisted size: asked for 13 with sizes 8 and 11, it
        // writes 8, and this puts 13 back. With no size asked for, its choice stands.
        r.sizeText = v.fontSize > 0 ? std::to_string(v.fontSize) : r.sizeText;
        FontKeepInView(r);
    }
    fontAnswered_ = false;
    fontChoice_.reset();
    // Wakes WaitForFontRequester; other callers queued above find fontRequest_ set and go on
    // waiting.
    reqCv_.notify_all();
    Changed();
    reqCv_.wait(g, [&] { return fontAnswered_ || closing_; });
    // A cancel is also an answer, but leaves fontChoice_ empty, so the caller gets nullopt just as
    // on closing.
    std::optional<FontChoice> chosen = fontAnswered_ ? fontChoice_ : std::nullopt;
    fontRequest_.reset();
    fontAnswered_ = false;
    fontChoice_.reset();
    // With fontRequest_ now empty, the next caller waiting to show its requester can go ahead.
    reqCv_.notify_all();
    Changed();
    return chosen;
}

std::optional<FontRequestView> Desktop::FontRequester() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (fontAnswered_)
        return std::nullopt; // answered, going away
    return fontRequest_;
}

bool Desktop::WaitForFontRequester(int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(m_);
    return reqCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return fontRequest_ && !fontAnswered_; });
}

// Answers directly, past the lists and the size field; no font means cancel. The request itself
// stays until ShowFontRequester wakes and clears it, and fontAnswered_ turns away a second answer
// meanwhile.
bool Desktop::AnswerFontRequester(std::optional<std::pair<std::string, int>> font, uint8 style)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!fontRequest_ || fontAnswered_)
        return false;
    fontAnswered_ = true;
    if (font)
        fontChoice_ = FontChoice{font->first, font->second, style};
    reqCv_.notify_all();
    return true;
}

void Desktop::SetFonts(std::vector<FontEntry> fonts)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    fonts_ = std::move(fonts);
}

/* A name chosen: its sizes listed, the size kept where it has it (or an
 * outline font, which has any), else its first. */
void Desktop::FontPickName(FontRequestView& r, int index)
{
    if (r.names.empty())
        return;
    r.name = std::clamp(index, 0, static_cast<int>(r.names.size()) - 1);
    r.sizes.clear();
    r.scalable = false;
    for (const FontEntry& e : fonts_)
        if (SameName(e.name, r.names[static_cast<std::size_t>(r.name)])) {
            r.sizes = e.sizes;
            r.scalable = e.scalable;
        }
    // A font without listed sizes, such as one added because it was not offered, gets the size
    // asked for as its only row.
    if (r.sizes.empty() && r.fontSize > 0)
        r.sizes.push_back(r.fontSize);
    const int now = r.ChosenSize();
    const bool listed = std::find(r.sizes.begin(), r.sizes.end(), now) != r.sizes.end();
    if (!listed && !r.scalable && !r.sizes.empty())
        r.sizeText = std::to_string(r.sizes.front());
    FontKeepInView(r);
}

// Scrolls each list just far enough to show its chosen row. If kRows were 6, choosing row 9 with
// top at 0 would move top to 4, showing rows 4 to 9.
void Desktop::FontKeepInView(FontRequestView& r)
{
    auto keep = [](int& top, int chosen, int n) {
        if (chosen >= 0) {
            if (chosen < top)
                top = chosen;
            if (chosen >= top + FontRequestView::kRows)
                top = chosen - FontRequestView::kRows + 1;
        }
        // Keeps the last page full, and a list shorter than the view at 0.
        top = std::clamp(top, 0, std::max(0, n - FontRequestView::kRows));
    };
    keep(r.nameTop, r.name, static_cast<int>(r.names.size()));
    const auto it = std::find(r.sizes.begin(), r.sizes.end(), r.ChosenSize());
    // A size that is not in the list passes -1, which leaves the list where it is apart from the
    // clamp.
    keep(r.sizeTop, it == r.sizes.end() ? -1 : static_cast<int>(it - r.sizes.begin()), static_cast<int>(r.sizes.size()));
}

// Callers must hold m_ and have checked that a request is open and unanswered, since fontRequest_
// is dereferenced at once.
bool Desktop::FontOK()
{
    const FontRequestView& r = *fontRequest_;
    const int size = r.ChosenSize();
    if (size <= 0)
        return false; // no size in the field: OK does nothing yet
    fontAnswered_ = true;
    fontChoice_ = FontChoice{r.ChosenName(), size, 0};
    reqCv_.notify_all();
    Changed();
    return true;
}

// List 0 is the names, any other value the sizes. The index counts from the start of the list, not
// from the first visible row. Picking twice also answers, as OK does.
bool Desktop::FontRequesterPick(int list, int index, bool twice)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!fontRequest_ || fontAnswered_)
        return false;
    FontRequestView& r = *fontRequest_;
    if (list == 0) {
        if (index < 0 || index >= static_cast<int>(r.names.size()))
            return false;
        FontPickName(r, index);
    } else {
        if (index < 0 || index >= static_cast<int>(r.sizes.size()))
            return false;
        r.sizeText = std::to_string(r.sizes[static_cast<std::size_t>(index)]);
        FontKeepInView(r);
    }
    r.focus = list == 0 ? 0 : 1;
    if (twice)
        return FontOK();
    Changed();
    return true;
}

bool Desktop::FontRequesterScroll(int list, int rows)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!fontRequest_ || fontAnswered_)
        return false;
    FontRequestView& r = *fontRequest_;
    int& top = list == 0 ? r.nameTop : r.sizeTop;
    const int n = static_cast<int>(list == 0 ? r.names.size() : r.sizes.size());
    // Only the view moves; the chosen row may leave it until the next FontKeepInView.
    top = std::clamp(top + rows, 0, std::max(0, n - FontRequestView::kRows));
    Changed();
    return true;
}

bool Desktop::FontRequesterKey(FontKey key)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!fontRequest_ || fontAnswered_)
        return false;
    FontRequestView& r = *fontRequest_;
    if (key == FontKey::kReturn) {
        FontOK(); // without a size in the field, nothing yet
        return true;
    }
    if (key == FontKey::kEsc) {
        fontAnswered_ = true;
        // Answered with no choice is how ShowFontRequester recognises a cancel.
        fontChoice_.reset();
        reqCv_.notify_all();
        Changed();
        return true;
    }
    if (key == FontKey::kTab) {
        r.focus = 1 - r.focus;
    } else if (key == FontKey::kBackspace) {
        // Backspace edits the size field whichever list has the focus.
        if (!r.sizeText.empty())
            r.sizeText.pop_back();
        FontKeepInView(r);
    } else {
        // Up and Down a row, the page keys a list's rows, Home and End to its ends.
        const int n = static_cast<int>(r.focus == 0 ? r.names.size() : r.sizes.size());
        if (n == 0)
            return true;
        int at = r.name;
        if (r.focus == 1) {
            const auto it = std::find(r.sizes.begin(), r.sizes.end(), r.ChosenSize());
            at = it == r.sizes.end() ? -1 : static_cast<int>(it - r.sizes.begin());
            if (at < 0) {
                // A typed size not in the list: the next listed one below or above it.
                const int size = r.ChosenSize();
                // lower_bound relies on the sizes being in ascending order. With 8, 11 and 15
                // listed and 13 typed it gives index 2; for Down that becomes 1 here and 2 again
                // after the step below, so 15 is chosen.
                at = static_cast<int>(std::lower_bound(r.sizes.begin(), r.sizes.end(), size) - r.sizes.begin());
                if (key == FontKey::kUp || key == FontKey::kPageUp)
                    at = std::max(0, at) + 1;
                else
                    at -= 1;
            }
        }
        // One row less than a view, so a row of the old page stays visible.
        const int page = FontRequestView::kRows - 1;
        switch (key) {
        case FontKey::kUp: at -= 1; break;
        case FontKey::kDown: at += 1; break;
        case FontKey::kPageUp: at -= page; break;
        case FontKey::kPageDown: at += page; break;
        case FontKey::kHome: at = 0; break;
        case FontKey::kEnd: at = n - 1; break;
        default: break;
        }
        // Steps past either end stop there; the list does not wrap round.
        at = std::clamp(at, 0, n - 1);
        if (r.focus == 0)
            FontPickName(r, at);
        else
            r.sizeText = std::to_string(r.sizes[static_cast<std::size_t>(at)]);
        FontKeepInView(r);
    }
    Changed();
    return true;
}

bool Desktop::FontRequesterType(char c)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!fontRequest_ || fontAnswered_)
        return false;
    FontRequestView& r = *fontRequest_;
    // Three digits at most keep the field within 999. Other characters are ignored, yet the call
    // still returns true because the requester was there to take them.
    if (std::isdigit(static_cast<unsigned char>(c)) && r.sizeText.size() < 3) {
        r.sizeText += c;
        FontKeepInView(r);
        Changed();
    }
    return true;
}

} // namespace host
