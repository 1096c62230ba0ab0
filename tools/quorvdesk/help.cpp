/*
 * The help's words and their layout in two columns.
 */
#include "help.h"

#include <desktop/Desktop.h>
#include <placement.h>
#include <screen.h>

#include <algorithm>
#include <utility>

namespace qd {

// The table is built on the first call and shared by reference after that. An entry holds the key,
// the full text and the brief text, and its place here is its place on the screen. A null brief
// text drops the entry from the brief form, so what it says must then be covered by a neighbour's
// brief text or be left to the full form.
const std::vector<HelpEntry>& TerminalHelp()
{
    static const std::vector<HelpEntry> keys = {
        {"F10, title bar", "the menus: arrows walk them, Enter picks, Space marks more for one pick, Esc closes",
         "menus: arrows, Enter, Space, Esc"},
        {"Alt+letter", "a menu item's shortcut", "menu shortcut"},
        {"Tab, Shift-Tab", "the focus: panes, or a settings window's gadgets", "focus"},
        {"Space, Enter", "use the focused gadget; digits and Enter type a number, Left/Right choose",
         "use a gadget; digits, Left/Right"},
        {"PgUp PgDn, Home End", "scroll the focused pane (Up and Down: a row; Left and Right: sideways, where "
                                "its lines go on past its edge, marked > and <)",
         "scroll a pane; Left/Right sideways"},
        {"Enter, Esc", "answer a requester (Esc: its last button)", "answer a requester"},
        {"Esc", "the Esc key to the window, which quits both clients", "Esc to the window: quits"},
        {"c  i  o  t", "click the close or the iconify gadget, open the app icon, pick the Tools-menu item",
         "close, iconify, icon, Tools; m s move, size"},
        {"m  s", "move or size the window with the arrows (as its drag bar and size gadget do), Enter ends",
         nullptr}, // with the line above
        {"v  w", "mark lines of the focused pane (Up/Down, PgUp/PgDn; Enter copies them to the terminal's clipboard, "
                 "w saves them); w alone saves the whole pane into the saved folder",
         nullptr}, // brief: with F1
        {":", "an ARexx command to QUORV.1", "ARexx command to QUORV.1"},
        {"p", "draw the screen as a picture into the pictures folder of the configuration", nullptr}, // brief: with F1
        {"l", "the log window: the recent part of the log (quorvdesk.log in the configuration), Up/Down "
              "PgUp/PgDn scroll it, v marks entries to copy (Enter) or save (w), w alone saves all it shows, "
              "Esc or l closes it",
         nullptr}, // brief: with F1
        {"x  Ctrl-X", "run a REXX script (one started while another runs waits its turn); stop the running one",
         "run, stop a REXX script"},
        {"F1  ?", "this help", "this help; p a picture; l the log"},
        {"q  Ctrl-C", "detach the clients and quit", "quit"},
        {"ARexx words", "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART, to QUORV.1 (REXX scripts: "
                        "ADDRESS 'QUORV.1', or the default)",
         "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART"},
    };
    return keys;
}

// Same layout as TerminalHelp, but here each entry has a brief text, so the brief form saves rows
// through shorter wording alone and loses no entry.
const std::vector<HelpEntry>& WindowHelp()
{
    static const std::vector<HelpEntry> keys = {
        {"Left button", "select; press a button (it acts when let go over it); drag a window by its bar, size it "
                        "by its size gadget; the close, iconify, zoom and depth gadgets; the scroller's knob, "
                        "track and arrows; checkboxes; a chooser steps on",
         "select, press, drag, size"},
        {"Double-click", "open an app icon; in a pane, select its line", "open an icon, select a line"},
        {"Drag, Shift-click", "select pane lines (a drag over them, or from the last one clicked)", "select lines"},
        {"Right button", "held: the active window's menus; let go over an item to pick it; left clicks "
                         "meanwhile pick more for one pick",
         "held: the menus"},
        {"Wheel", "scroll the pane under the pointer", "scroll a pane"},
        {"Keys", "to the active window as the platform's raw keys", "to the window"},
        {"Super, right Alt", "with a key: a menu item's shortcut", "menu shortcut"},
        {"Ctrl-Shift-C", "copy the selected lines to the clipboard", "copy lines"},
        {"Ctrl-S", "save the pane with the selection (else the first) into the saved folder", "save a pane"},
        {"Ctrl-A", "an ARexx command to QUORV.1", "ARexx command"},
        {"Ctrl-R  Ctrl-X", "run a REXX script; stop the running one", "run, stop REXX"},
        {"Ctrl-L", "the log window: / finds, f filters, v marks entries (Up/Down), Return copies them, w saves "
                   "them; w alone saves all it shows; the wheel scrolls it",
         "the log"},
        {"Ctrl-P", "a picture of the screen into the pictures folder", "a picture"},
        {"Ctrl-Q  Ctrl-C", "detach the clients and quit (so does closing the window)", "quit"},
        {"F1  Help", "this help", "this help"},
        {"ARexx words", "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART",
         "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART"},
    };
    return keys;
}

namespace {

/* The entries in two columns, the key column keyWidth wide (a longer key on
 * a line of its own), the text wrapped at columns. */
std::vector<std::string> Columns(const std::vector<HelpEntry>& entries, bool brief, std::size_t keyWidth,
                                 std::size_t columns)
{
    // The comparison comes before the subtraction because the sizes are unsigned and would wrap.
    // At least 8 characters are kept for the text, so the wrapping below always moves forward.
    const std::size_t room = std::max<std::size_t>(8, columns > keyWidth ? columns - keyWidth : 0);
    std::vector<std::string> lines;
    for (const HelpEntry& e : entries) {
        if (brief && !e.brief)
            continue;
        std::string key = e.key, text = brief ? e.brief : e.text;
        // The 1 is the blank that parts key and text. Past this block the key is shorter than
        // keyWidth, which the padding below relies on: keyWidth - key.size() must not wrap.
        if (key.size() + 1 > keyWidth) {
            if (brief) {
                // With keyWidth 13, "PgUp PgDn, Home End" becomes "PgUp PgDn", while "Space,
                // Enter" just fits and stays whole. Without a comma find gives npos, and the key
                // is cut to keyWidth - 1.
                key = key.substr(0, std::min(key.find(','), keyWidth - 1));
            } else {
                lines.push_back(key.substr(0, columns));
                key.clear();
            }
        }
        for (;;) {
            // The search starts at index room, not room - 1, since a blank right after a full line
            // is a valid break. With room 10, "scroll a pane" breaks at index 8 into "scroll a"
            // and "pane".
            std::size_t cut = text.size() <= room ? text.size() : text.rfind(' ', room);
            // No blank to break at, or only a leading one: the word is split at the full room, as
            // a cut of 0 would repeat forever.
            if (cut == std::string::npos || cut == 0)
                cut = std::min(room, text.size());
            std::string line = key + std::string(keyWidth - key.size(), ' ') + text.substr(0, cut);
            // The minimum of 8 for the text can push a line past columns, so it is trimmed here.
            lines.push_back(line.substr(0, std::max(columns, keyWidth)));
            // Only the first line of an entry shows its key; the following ones are padded with
            // blanks in its place.
            key.clear();
            if (cut >= text.size())
                break;
            // The blank at the break is dropped so that the next line starts flush; after a split
            // word there is none to drop, and no character is lost. An index of cut is valid here,
            // as the loop has ended otherwise.
            text = text.substr(cut + (text[cut] == ' ' ? 1 : 0));
        }
    }
    return lines;
}

} // namespace

// Tries the full form, then the brief one, and cuts the brief one short if even that has too many
// rows. Fewer than 20 columns count as 20.
std::vector<std::string> HelpLines(const std::vector<HelpEntry>& entries, int columns, int rows)
{
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 20));
    // The keys' column as wide as the longest key and two, within a third of
    // the width (a longer key on a line of its own); in the brief form keys
    // cut at their comma, within half the width.
    std::size_t longest = 0, longestBrief = 0;
    for (const HelpEntry& e : entries) {
        const std::string key = e.key;
        longest = std::max(longest, key.size());
        // Measured only up to the comma, because a key too wide for the brief column is cut there;
        // npos for a key without one leaves its full size as the minimum.
        if (e.brief)
            longestBrief = std::max(longestBrief, std::min(key.size(), key.find(',')));
    }
    std::vector<std::string> lines;
    for (bool brief : {false, true}) {
        // For WindowHelp at width 76 the longest key has 17 characters, so the full form gets
        // min(19, 25) = 19 columns for keys and 57 for text. The brief form gets min(16, 38) = 16.
        // The lower bound of 12 keeps a narrow screen from squeezing the key column further.
        const std::size_t keyWidth = brief ? std::min(longestBrief + 2, std::max<std::size_t>(12, width / 2))
                                           : std::min(longest + 2, std::max<std::size_t>(12, width / 3));
        lines = Columns(entries, brief, keyWidth, width);
        if (static_cast<int>(lines.size()) <= rows)
            break;
    }
    // Reached with the brief lines, since the loop stops early only on a form that fits. One row
    // is given up for the note, so the result has exactly rows lines; with rows at zero or below,
    // the note alone is left.
    if (static_cast<int>(lines.size()) > rows) {
        lines.resize(static_cast<std::size_t>(std::max(0, rows - 1)));
        lines.push_back(std::string("(more: a larger screen shows it all)").substr(0, width));
    }
    return lines;
}

// Lays the help out for the screen as it is now, so a window built before a change of screen size
// or font has to be built again to fit.
qs::TextWindow HelpWindow(const host::Desktop& desk)
{
    const std::optional<host::ScreenSetup> s = desk.ScreenShown();
    // Without a screen shown, a font size of 8 and 800 by 600 pixels stand in. The bar's height is
    // needed first, as the room for text depends on it.
    const int bar = qs::ScreenBarHeight(s ? s->fontSize : 8);
    const qs::TextRoom room = qs::TextWindowRoom(s ? s->width : 800, s ? s->height : 600, bar);
    // Two rows are held back for the blank line and the closing line added below, which therefore
    // stay visible even when the help itself is cut. Lines stop at 76 columns however wide the
    // screen is.
    std::vector<std::string> lines = HelpLines(WindowHelp(), std::min(room.columns, 76), room.rows - 2);
    lines.push_back("");
    lines.push_back(kHelpClosing);
    qs::TextWindow w;
    w.title = kHelpTitle;
    w.lines = std::move(lines);
    return w;
}

} // namespace qd
