/*
 * The person using a settings window's gadgets, and the font requester. A
 * gadget's state changes under the desktop's lock, where the program's
 * SetAttrs and GetAttr and the views also find it; its message is queued
 * afterwards, as every input is.
 */
#include "Desktop.h"

#include "../toolkit/gadgets.h"
#include "../toolkit/window.h"

#include <chrono>

namespace host {

// The lookup, the state change and the capture of the message's target happen under one hold of
// the lock; only the queuing comes after it. A false result can therefore also mean that the
// gadget did change but its message was not queued.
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
        // Both tests must pass, so a gadget with the same text but of another kind is passed over
        // and the search goes on.
        for (const WindowObject::ShownGadget& s : w->Gadgets())
            if (s.text == text && takes(s.gadget)) {
                used = s.gadget;
                break;
            }
        // A disabled match ends the search: a later enabled gadget with the same text is not
        // tried.
        if (!used || used->disabled())
            return false;
        code = use(used);
        Changed();
        if (!used->reportsRelease())
            return true;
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
            if (auto* box = dynamic_cast<CheckBoxObject*>(g))
                return box->Toggle() ? 1 : 0;
            return 0;
        });
}

bool Desktop::TypeNumber(std::string_view window, std::string_view label, std::string_view typed)
{
    // The cast inside use relies on takes having admitted only integer gadgets. Code holds 16
    // bits, so a result of -1 arrives as 65535.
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

std::optional<Desktop::FontChoice> Desktop::ShowFontRequester(const FontRequestView& v)
{
    std::unique_lock<std::recursive_mutex> g(m_);
    // One at a time, as with requesters.
    reqCv_.wait(g, [&] { return !fontRequest_ || closing_; });
    if (closing_)
        return std::nullopt;
    fontRequest_ = v;
    fontAnswered_ = false;
    fontChoice_.reset();
    // Callers queuing for their turn, those in WaitForFontRequester and the one awaiting an answer
    // share this condition, hence notify_all.
    reqCv_.notify_all();
    Changed();
    reqCv_.wait(g, [&] { return fontAnswered_ || closing_; });
    // Cancel counts as answered with no choice stored, so it gives nullopt just as closing does.
    std::optional<FontChoice> chosen = fontAnswered_ ? fontChoice_ : std::nullopt;
    // Emptying the request frees the place for the next caller, which the notify below wakes.
    fontRequest_.reset();
    fontAnswered_ = false;
    fontChoice_.reset();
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

bool Desktop::AnswerFontRequester(std::optional<std::pair<std::string, int>> font, uint8 style)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Between an answer and the blocked caller waking, the request is still stored; the flag keeps
    // a second answer from replacing the first.
    if (!fontRequest_ || fontAnswered_)
        return false;
    fontAnswered_ = true;
    if (font)
        fontChoice_ = FontChoice{font->first, font->second, style};
    reqCv_.notify_all();
    return true;
}

} // namespace host
