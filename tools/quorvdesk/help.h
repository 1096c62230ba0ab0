#ifndef QUORVDESK_HELP_H
#define QUORVDESK_HELP_H
/*
 * The front end's help: what each key and button does, for the terminal and
 * for the window, laid out in two columns (the keys, then what they do,
 * wrapped under itself) for a window of a given number of columns and rows.
 * The terminal draws the lines in cells, the pixel screen in the ROM font's
 * 8-pixel glyphs, so the columns line up in both.
 */
#include <string>
#include <vector>

namespace host {
class Desktop;
}
namespace qs {
struct TextWindow;
}

namespace qd {

/* One key: what it does, and a brief form for a small window (null: left
 * out there, said by another entry's brief). */
struct HelpEntry {
    const char* key;
    const char* text;
    const char* brief;
};

/* The help's title (its window's) and its last line. */
constexpr const char* kHelpTitle = "quorvdesk Help";
constexpr const char* kHelpClosing = "Esc or the close gadget closes it";

const std::vector<HelpEntry>& TerminalHelp();
const std::vector<HelpEntry>& WindowHelp();

/* The lines in at most columns x rows: the long texts while they fit, else
 * the brief ones; where even those do not, as many as fit and a last line
 * saying the rest is cut. No line is longer than columns. (The closing words,
 * kHelpClosing, are the window's to show.) */
std::vector<std::string> HelpLines(const std::vector<HelpEntry>& entries, int columns, int rows);

/* The help's window for the pixel screen at the desktop's screen size: the
 * lines it has room for (no wider than they read well), and the closing words. */
qs::TextWindow HelpWindow(const host::Desktop& desk);

} // namespace qd

#endif
