/* The front end started as a person starts it, with options a script cannot
 * make: the first client started from an icon on disk. */
#include "IconWriter.h"

#include <gtest/gtest.h>

#ifdef QV_PICTURES
#include <cairo.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <iterator>
#include <sstream>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[maybe_unused]] std::string Slurp(const fs::path& p) // only where quorvdesk is built
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/* Started from an icon with HIDE among its tool types: one written here, and
 * the one the build writes for people to try. */
TEST(QuorvDesk, AnIconWithHideStartsTheFirstClientHiddenUntilItsAppIconIsOpened)
{
#ifndef QV_QUORVDESK
    GTEST_SKIP() << "quorvdesk is not built";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-icon-" + std::to_string(getpid()));
    fs::create_directories(dir);
    qvtest::IconParts icon;
    icon.toolTypes = {"DONOTWAIT", "HIDE"};
    qvtest::WriteIcon(dir / "Drawer" / "quorv-demo.info", icon);
    std::vector<fs::path> icons = {dir / "Drawer" / "quorv-demo.info"};
#ifdef QV_DEMO_ICON
    icons.push_back(QV_DEMO_ICON);
#else
    ADD_FAILURE() << "the build writes no icon to try";
#endif
    std::ofstream(dir / "play") << "wait \"app icons: [quorv]\"\n"
                                   "snapshot\n"
                                   "appicon\n"
                                   "wait window \"Quorvia client\"\n"
                                   "wait pane 2 \"68K demo client\"\n"
                                   "quit\n";
    for (const fs::path& file : icons) {
        SCOPED_TRACE(file.string());
        std::string cmd = std::string(QV_QUORVDESK) + " --config " + (dir / "config").string() + " --icon " +
                          file.string() + " --script " + (dir / "play").string() + " >" + (dir / "out").string() +
                          " 2>&1 </dev/null";
        int status = std::system(cmd.c_str());
        std::string out = Slurp(dir / "out");
        EXPECT_EQ(status, 0) << out;
        std::string first = out.substr(0, out.find("> appicon"));
        EXPECT_NE(first.find("--- snapshot 1"), std::string::npos) << out;
        EXPECT_EQ(first.find("Quorvia client ="), std::string::npos) << "no window while hidden:\n" << first;
    }
    fs::remove_all(dir);
#endif
}

/* The picture of the screen: as large as the screen in cells, and where the
 * text snapshot of the same moment has the window, its title bar filled with
 * the highlight, its frame drawn as the platform's edges, and text drawn in
 * each cell of each pane's rows that holds a character, none in the others. */
TEST(QuorvDesk, APictureShowsTheWindowWhereTheDesktopHasItWithTheTextOfItsPanes)
{
#if !defined(QV_QUORVDESK) || !defined(QV_PICTURES)
    GTEST_SKIP() << "quorvdesk draws no pictures here";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-picture-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "play") << "wait pane 1 \"unit 1 [\"\n"
                                   "wait pane 2 \"68K demo client\"\n"
                                   "rexx PAUSE\n"
                                   "wait last 1 \"paused\"\n"
                                   "wait last 2 \"paused\"\n"
                                   "snapshot\n"
                                   "snapshot " + (dir / "shot.png").string() + "\n"
                                   "quit\n";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --script " + (dir / "play").string() +
                      " >" + (dir / "out").string() + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    // The text snapshot, row by row.
    std::vector<std::string> rows;
    {
        std::istringstream out(Slurp(dir / "out"));
        std::string line;
        bool on = false;
        while (std::getline(out, line)) {
            if (line.rfind("--- snapshot", 0) == 0) {
                on = true;
                continue;
            }
            if (on && line.rfind("-----", 0) == 0)
                break;
            if (on)
                rows.push_back(line);
        }
    }
    ASSERT_EQ(rows.size(), 28u) << Slurp(dir / "out");
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "shot.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    EXPECT_EQ(width, 90 * 8);
    EXPECT_EQ(height, 28 * 10);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    auto pixel = [&](int x, int y) {
        const auto* p = data + y * stride + x * 4; // BGRx
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    auto blue = [&](int x, int y) { auto p = pixel(x, y); return p[2] > p[0] + 40; };
    auto black = [&](int x, int y) { auto p = pixel(x, y); return p[0] < 40 && p[1] < 40 && p[2] < 40; };
    auto ink = [&](int cx, int cy) { // a cell holds dark pixels
        for (int y = cy * 10; y < cy * 10 + 10; ++y)
            for (int x = cx * 8; x < cx * 8 + 8; ++x)
                if (black(x, y))
                    return true;
        return false;
    };
    int top = -1, left = -1, right = -1, bottom = -1;
    for (int r = 0; r < static_cast<int>(rows.size()) && top < 0; ++r)
        if (auto at = rows[r].find("+[x]= Quorvia client"); at != std::string::npos) {
            top = r;
            left = static_cast<int>(at);
            right = static_cast<int>(rows[r].find('+', at + 1));
        }
    ASSERT_GE(top, 0) << "no window in the text";
    for (int r = top + 1; r < static_cast<int>(rows.size()) && bottom < 0; ++r)
        if (static_cast<int>(rows[r].size()) > left && rows[r][left] == '+')
            bottom = r;
    ASSERT_GT(bottom, top + 2);
    // The active window's title bar: filled blue from edge to edge.
    int bar = 0;
    for (int x = (left + 1) * 8; x < right * 8; ++x)
        bar += blue(x, top * 10 + 1);
    EXPECT_GT(bar, (right - left - 1) * 8 * 9 / 10) << "the title bar is not filled";
    // Its left and right edges down the whole window, with their black side.
    for (int r = top + 1; r < bottom; ++r) {
        EXPECT_TRUE(black(left * 8 + 4, r * 10 + 5)) << "no left edge in row " << r;
        EXPECT_TRUE(black(right * 8 + 4, r * 10 + 5)) << "no right edge in row " << r;
    }
    // Each pane row's text: ink where the text has a character, none where not.
    int checked = 0;
    for (int r = top + 1; r < bottom; ++r) {
        const std::string& row = rows[r];
        if (row.find(" primes") == std::string::npos && row.find("paused") == std::string::npos)
            continue;
        ++checked;
        for (int x = left + 1; x < right - 1 && x < static_cast<int>(row.size()); ++x)
            EXPECT_EQ(ink(x, r), row[x] != ' ') << "row " << r << " column " << x << ": '" << row[x] << "'";
    }
    EXPECT_GE(checked, 3) << "too few pane rows to look at";
    cairo_surface_destroy(png);
    fs::remove_all(dir);
#endif
}

/* The log after a script of actions, in the file --log names: the pane lines
 * with their client, each command with where it came from (a menu, a key, the
 * script's ARexx and a REXX script's, each with its RC), what the REXX script
 * said, the clients' starts and ends. A log past its size is rotated: the
 * older part in FILE.1, and FILE begun anew. */
TEST(QuorvDesk, TheLogHoldsPaneLinesCommandsWithTheirSourceAndRcAndRotatesPastItsSize)
{
#ifndef QV_QUORVDESK
    GTEST_SKIP() << "quorvdesk is not built";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-log-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "elsewhere" / "desk.log";
    fs::create_directories(log.parent_path());
    {
        std::ofstream old(log);
        for (int i = 0; i < 20000; ++i) // a little over 1 MiB
            old << "an older entry of the log, number " << i << ", written before this run...\n";
    }
    const auto oldSize = fs::file_size(log);
    ASSERT_GT(oldSize, 1u << 20);
    std::ofstream(dir / "say.rexx") << "say 'said by the script'\n'PAUSE'\nsay 'rc' rc\n";
    std::ofstream(dir / "play") << "wait pane 1 \"unit 0 [0, 100000): 9592 primes\"\n"
                                   "wait pane 2 \"68K demo client\"\n"
                                   "menu \"68K Client\" \"Pause\"\n"
                                   "wait last 2 \"paused\"\n"
                                   "key alt-p\n"
                                   "wait last 1 \"paused\"\n"
                                   "rexx UNPAUSE\n"
                                   "rexx EXPLODE\n"
                                   "rexxfile " + (dir / "say.rexx").string() + "\n"
                                   "quit\n";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --log " + log.string() +
                      " --script " + (dir / "play").string() + " >" + (dir / "out").string() + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    EXPECT_FALSE(fs::exists(dir / "quorvdesk.log")) << "--log names the file: none in the configuration";
    const std::string text = Slurp(log), older = Slurp(fs::path(log.string() + ".1"));
    EXPECT_LT(text.size(), std::size_t(1) << 20);
    EXPECT_EQ(text.find("an older entry"), std::string::npos) << "the file was not begun anew";
    EXPECT_NE(older.find("number 0,"), std::string::npos) << "the older part is not in FILE.1";
    for (const char* entry : {
             "desktop: started",
             "client: PPC demo client started",
             "client: 68K demo client started",
             "pane PowerPC: unit 0 [0, 100000): 9592 primes",
             "pane M68K: 68K demo client",
             "command: menu: \"68K Client\" / \"Pause\" in \"Quorvia client\"",
             "command: key: Alt+P, \"Project\" / \"Pause All\" in \"Quorvia client\"",
             "command: ARexx from the script: \"UNPAUSE\" to QUORV.1: RC 0",
             "command: ARexx from the script: \"EXPLODE\" to QUORV.1: RC 10",
             "rexx: said by the script",
             "command: REXX say.rexx: \"PAUSE\" to QUORV.1: RC 0",
             "rexx: rc 0",
             "client: PPC demo client ended",
             "client: 68K demo client ended",
             "desktop: ended",
         })
        EXPECT_NE(text.find(entry), std::string::npos) << "the log lacks: " << entry << "\n" << text;
    // Each entry begins with the time, to the millisecond.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_TRUE(line.size() > 25 && line[4] == '-' && line[10] == ' ' && line[13] == ':' && line[19] == '.')
            << line;
    fs::remove_all(dir);
#endif
}

/* The platform's Latin-1 text in a picture: each letter drawn as its own
 * glyph (an umlaut neither its plain letter nor the '?' of what cannot be
 * shown), a tab as blanks to the next stop, a non-breaking space as a blank. */
TEST(QuorvDesk, APictureDrawsLatin1TextAsItsOwnGlyphs)
{
#if !defined(QV_QUORVDESK) || !defined(QV_PICTURES)
    GTEST_SKIP() << "quorvdesk draws no pictures here";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-latin1-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "play") << "wait pane 1 \"long:\"\n"
                                   "snapshot\n"
                                   "snapshot " + (dir / "shot.png").string() + "\n"
                                   "quit\n";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --clients ppc --client " +
                      QV_TEXT_CLIENT + " --script " + (dir / "play").string() + " >" + (dir / "out").string() +
                      " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    // The text snapshot's rows, each as Latin-1 (a cell a byte).
    auto latin1 = [](const std::string& utf8) {
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            auto c = static_cast<unsigned char>(utf8[i]);
            if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
                out += static_cast<char>(((c & 3) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            else
                out += static_cast<char>(c);
        }
        return out;
    };
    std::vector<std::string> rows;
    {
        std::istringstream out(Slurp(dir / "out"));
        std::string line;
        bool on = false;
        while (std::getline(out, line)) {
            if (line.rfind("--- snapshot", 0) == 0) {
                on = true;
                continue;
            }
            if (on && line.rfind("-----", 0) == 0)
                break;
            if (on)
                rows.push_back(latin1(line));
        }
    }
    int row = -1, other = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (rows[r].find("Gr\xfc\xdf" "e   aus K\xf6ln\xa0!") != std::string::npos)
            row = r;
        if (rows[r].find("u ? \xfc") != std::string::npos)
            other = r;
    }
    ASSERT_GE(row, 0) << "the text snapshot lacks the Latin-1 line:\n" << Slurp(dir / "out");
    ASSERT_GE(other, 0);
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "shot.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    // A cell's pixels, dark or not.
    auto glyph = [&](int cx, int cy) {
        std::vector<bool> dark;
        for (int y = cy * 10; y < cy * 10 + 10; ++y)
            for (int x = cx * 8; x < cx * 8 + 8; ++x) {
                const auto* p = data + y * stride + x * 4;
                dark.push_back(p[0] < 40 && p[1] < 40 && p[2] < 40);
            }
        return dark;
    };
    auto inked = [&](int cx, int cy) {
        auto g = glyph(cx, cy);
        return std::find(g.begin(), g.end(), true) != g.end();
    };
    const int at = static_cast<int>(rows[row].find("Gr\xfc"));
    const int o = static_cast<int>(rows[other].find("u ? \xfc"));
    const auto u = glyph(o, other), question = glyph(o + 2, other), uUmlaut = glyph(o + 4, other);
    EXPECT_TRUE(inked(o + 4, other)) << "no glyph for the umlaut";
    EXPECT_NE(uUmlaut, u) << "the umlaut is drawn as its plain letter";
    EXPECT_NE(uUmlaut, question) << "the umlaut is drawn as '?'";
    EXPECT_EQ(glyph(at + 2, row), uUmlaut) << "one letter, two glyphs";
    for (int i : {3, 9, 13}) // the sharp s, the first letters after the tab and the o umlaut
        EXPECT_TRUE(inked(at + i, row)) << "column " << i << " of the line is blank";
    EXPECT_NE(glyph(at + 3, row), question);
    EXPECT_NE(glyph(at + 13, row), question);
    for (int i : {5, 6, 7, 16}) // the tab's blanks and the non-breaking space
        EXPECT_FALSE(inked(at + i, row)) << "column " << i << " of the line is inked";
    cairo_surface_destroy(png);
    fs::remove_all(dir);
#endif
}

} // namespace
