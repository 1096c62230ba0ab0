/*
 * The named actions that scripts, hot spots and keys use: each does one
 * thing a person can do on the desktop, and says why when it cannot.
 */
#include "ui.h"

#include <latin1.h>

#include <fstream>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qd {

namespace {

/* The requester's answer for the button shown at i of n: the last is 0, the
 * others count from 1. */
int AnswerOf(int i, int n) { return i == n - 1 ? 0 : i + 1; }

bool Why(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

} // namespace

/* A menu item as the log names it: its menu and its label, and the window. */
std::string Ui::MenuName(const std::string& window, int menu, int item) const
{
    for (const auto& w : view_.windows)
        if (w.title == window && menu >= 0 && menu < static_cast<int>(w.menus.size()) && item >= 0 &&
            item < static_cast<int>(w.menus[menu].items.size()))
            return "\"" + Shown(w.menus[menu].title) + "\" / \"" + Shown(w.menus[menu].items[item].label) +
                   "\" in \"" + window + "\"";
    return "item " + std::to_string(item) + " of menu " + std::to_string(menu) + " in \"" + window + "\"";
}

bool Ui::PickMenu(const std::string& menuTitle, const std::string& itemLabel, std::string* why)
{
    const host::WindowView* a = Active();
    const host::WindowView* w = a && a->hasMenus ? a : nullptr;
    for (const auto& v : view_.windows)
        if (!w && v.hasMenus)
            w = &v;
    if (!w)
        return Why(why, "no window with menus is open");
    if (auto at = host::FindMenuItem(*w, menuTitle, itemLabel)) {
        auto [m, i] = *at;
        if (!desk_.PickMenu(w->title, m, i))
            return Why(why, "\"" + itemLabel + "\" cannot be picked now");
        Note("command", "menu: " + MenuName(w->title, m, i));
        return true;
    }
    // Which of the two labels names nothing, for the one who wrote them.
    for (const host::MenuView& m : w->menus)
        if (Shown(m.title) == Shown(menuTitle))
            return Why(why, "the menu \"" + menuTitle + "\" has no item \"" + itemLabel + "\"");
    return Why(why, "no menu \"" + menuTitle + "\"");
}

/* A click on a title-bar gadget (named so in what is logged and said) of
 * the active window. */
bool Ui::ClickTitleGadget(bool (host::Desktop::*click)(std::string_view), const char* name, std::string* why)
{
    std::string t = ActiveTitle();
    if (!t.empty() && (desk_.*click)(t)) {
        Note("command", std::string(name) + " gadget of \"" + t + "\"");
        return true;
    }
    return Why(why, t.empty() ? "no active window" : "\"" + t + "\" has no " + name + " gadget to click now");
}

bool Ui::CloseGadget(std::string* why) { return ClickTitleGadget(&host::Desktop::ClickCloseGadget, "close", why); }

bool Ui::IconifyGadget(std::string* why)
{
    return ClickTitleGadget(&host::Desktop::ClickIconifyGadget, "iconify", why);
}

bool Ui::OpenAppIcon(const std::string& title, std::string* why)
{
    if (!desk_.OpenAppIcon(title))
        return Why(why, "no app icon \"" + title + "\"");
    Note("command", "app icon \"" + title + "\" opened");
    return true;
}

bool Ui::PickTools(const std::string& text, std::string* why)
{
    if (!desk_.PickToolsItem(text))
        return Why(why, "no Tools-menu item \"" + text + "\"");
    Note("command", "Tools menu: \"" + text + "\"");
    return true;
}

bool Ui::AnswerRequester(int displayIndex, std::string* why)
{
    if (!view_.request)
        return Why(why, "no requester is up");
    int n = static_cast<int>(view_.request->buttons.size());
    if (displayIndex < 0 || displayIndex >= std::max(n, 1))
        return Why(why, "the requester has no such button");
    return desk_.AnswerRequester(AnswerOf(displayIndex, n)) || Why(why, "the requester went away");
}

/* A gadget's text as the window has it, for a text given with or without its
 * underscores (as menu picks are matched). */
std::string Ui::GadgetLabel(const std::string& text) const
{
    if (const host::WindowView* a = Active())
        for (const host::GadgetView& g : a->gadgets)
            if (g.text == text)
                return text;
    if (const host::WindowView* a = Active())
        for (const host::GadgetView& g : a->gadgets)
            if (Shown(g.text) == Shown(text))
                return g.text;
    return text;
}

/* What a click or the gadget's letter does: a chooser goes on to its next
 * choice, a number field only takes the focus, any other is used. */
bool Ui::PressGadget(const host::GadgetView& g)
{
    std::string why;
    bool ok = true;
    if (g.kind == host::GadgetKind::Chooser && !g.choices.empty())
        ok = Choose(g.text, (g.choice + 1) % static_cast<int>(g.choices.size()), &why);
    else if (g.kind != host::GadgetKind::Integer)
        ok = UseGadget(g.text, &why);
    if (!ok)
        Fail(why);
    return ok;
}

bool Ui::UseGadget(const std::string& text, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.ClickGadget(t, GadgetLabel(text)) || Why(why, "\"" + Shown(text) + "\" cannot be used now");
}

bool Ui::TypeNumber(const std::string& label, const std::string& digits, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.TypeNumber(t, GadgetLabel(label), digits) || Why(why, "cannot type into \"" + Shown(label) + "\"");
}

bool Ui::Choose(const std::string& label, int choice, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.Choose(t, GadgetLabel(label), choice) || Why(why, "cannot choose in \"" + Shown(label) + "\"");
}

bool Ui::AnswerFont(std::optional<std::pair<std::string, int>> font, std::string* why)
{
    return desk_.AnswerFontRequester(std::move(font)) || Why(why, "no font requester is up");
}

bool Ui::Scroll(std::size_t pane, std::optional<uint32> top, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w || pane >= w->panes.size())
        return Why(why, "no such pane");
    bool ok = top ? desk_.ScrollPane(w->title, pane, *top) : desk_.ScrollPaneToEnd(w->title, pane);
    return ok || Why(why, "the pane cannot be scrolled now");
}

bool Ui::MoveWindow(int dx, int dy, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w)
        return Why(why, "no window to move");
    return desk_.MoveWindow(w->title, w->left + dx, w->top + dy) ||
           Why(why, "\"" + w->title + "\" cannot be moved now");
}

bool Ui::SizeWindow(int dx, int dy, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w)
        return Why(why, "no window to size");
    return desk_.SizeWindow(w->title, w->innerWidth + dx, w->innerHeight + dy) ||
           Why(why, "\"" + w->title + "\" cannot be sized now");
}
std::string Ui::PaneText(std::size_t pane, std::optional<std::pair<uint32, uint32>> rows) const
{
    const host::WindowView* w = PaneWindow();
    if (!w)
        return {};
    const uint32 first = rows ? std::min(rows->first, rows->second) : 0;
    const uint32 last = rows ? std::max(rows->first, rows->second) : ~0u;
    std::string text;
    for (const std::string& line : desk_.PaneText(w->title, pane, first, last))
        text += qs::Utf8FromLatin1(line) + "\n";
    return text;
}

bool Ui::SavePane(std::size_t pane, const std::string& file, std::string* why,
                  std::optional<std::pair<uint32, uint32>> rows)
{
    const host::WindowView* w = PaneWindow();
    if (!w || pane >= w->panes.size())
        return Why(why, "no pane " + std::to_string(pane + 1) + " is shown");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << PaneText(pane, rows);
    out.close();
    if (!out)
        return Why(why, "cannot write " + file);
    Note("command", "pane " + std::to_string(pane + 1) + " saved to " + file);
    return true;
}

void Ui::OpenARexxPrompt()
{
    prompt_ = Prompt::ARexx;
    promptText_.clear();
}

void Ui::OpenScriptPrompt()
{
    prompt_ = Prompt::Script;
    promptText_ = rexxFile_;
}

void Ui::StopRexx()
{
    if (hooks_.stopRexx)
        hooks_.stopRexx();
}

void Ui::OpenLog()
{
    logOpen_ = true;
    logBack_ = 0;
}

void Ui::CloseLog()
{
    logOpen_ = false;
    logMark_.reset();
}

void Ui::ScrollLog(int entries)
{
    // How far back there is to go the next layout says.
    const std::size_t by = static_cast<std::size_t>(entries < 0 ? -static_cast<long>(entries) : entries);
    logBack_ = entries > 0 ? std::min(logBack_ + by, Log::kRecent) : logBack_ > by ? logBack_ - by : 0;
}

void Ui::TakePicture()
{
    if (hooks_.picture)
        hooks_.picture();
}

void Ui::Quit()
{
    if (hooks_.quit)
        hooks_.quit();
}

} // namespace qd
