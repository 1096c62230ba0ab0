/* The front end started as a person starts it, with options a script cannot
 * make: the first client started from an icon on disk. */
#include "IconWriter.h"
#include "PrefsRecord.h"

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

/* The picture is the screen in pixels at the size --screen gives: the window
 * where its settings place it, its title bar in the fill pen, its frame's
 * light edge, its panes' text; the menu the person holds open drawn over it;
 * and a console font that is not installed said to be drawn in the ROM font. */
TEST(QuorvDesk, APictureIsThePixelScreenWithTheMenuHeldOpen)
{
#if !defined(QV_QUORVDESK) || !defined(QV_PICTURES)
    GTEST_SKIP() << "quorvdesk draws no pictures here";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-picture-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "envarc");
    constexpr int kLeft = 48, kTop = 40;
    std::ofstream(dir / "envarc" / "quorvgui_ra.prefs", std::ios::binary)
        << PrefsRecord(kLeft, kTop, 535, 160, 0, 200, 0x1E, "helvetica.font", 13);
    std::ofstream(dir / "play") << "wait pane 2 \"68K demo client\"\n"
                                   "wait pane 1 \"unit 1 [\"\n"
                                   "rexx PAUSE\n"
                                   "wait last 1 \"paused\"\n"
                                   "wait last 2 \"paused\"\n"
                                   "snapshot " + (dir / "shot.png").string() + "\n"
                                   "key f10\n"
                                   "snapshot " + (dir / "menu.png").string() + "\n"
                                   "key esc\n"
                                   "quit\n";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --screen 640x400 --script " +
                      (dir / "play").string() + " >" + (dir / "out").string() + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    const std::string out = Slurp(dir / "out");
    EXPECT_NE(out.find("helvetica.font 13 is not installed: drawn in the ROM font"), std::string::npos) << out;

    struct Picture {
        cairo_surface_t* png;
        explicit Picture(const fs::path& p) : png(cairo_image_surface_create_from_png(p.c_str())) {}
        ~Picture() { cairo_surface_destroy(png); }
        bool ok() const { return cairo_surface_status(png) == CAIRO_STATUS_SUCCESS; }
        int width() const { return cairo_image_surface_get_width(png); }
        int height() const { return cairo_image_surface_get_height(png); }
        uint32_t At(int x, int y) const
        {
            const unsigned char* p = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png) + x * 4;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; // BGRx
        }
        /* How many pixels of that colour lie in the box. */
        int Count(uint32_t colour, int x0, int y0, int w, int h) const
        {
            int n = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    n += At(x, y) == colour;
            return n;
        }
    };
    constexpr uint32_t kGrey = 0xAAAAAA, kBlack = 0, kWhite = 0xFFFFFF, kBlue = 0x6688BB;
    Picture shot(dir / "shot.png"), menu(dir / "menu.png");
    ASSERT_TRUE(shot.ok());
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(shot.width(), 640);
    EXPECT_EQ(shot.height(), 400);
    // The title bar past its text, in the fill pen from end to end; the light
    // edge at the window's left, the backdrop beside it.
    EXPECT_EQ(shot.Count(kBlue, kLeft + 150, kTop + 3, 250, 8), 250 * 8) << "the active title bar";
    EXPECT_EQ(shot.At(kLeft, kTop + 60), kWhite) << "the frame's light edge";
    EXPECT_EQ(shot.Count(kGrey, kLeft - 8, kTop, 8, 150), 8 * 150) << "the backdrop left of the window";
    EXPECT_GT(shot.Count(kBlack, kLeft + 8, kTop + 20, 480, 130), 500) << "the panes' text";
    // The menu panel lies over the window's title bar.
    const int bar[] = {kLeft + 40, kTop + 2, 60, 8};
    EXPECT_GT(shot.Count(kBlue, bar[0], bar[1], bar[2], bar[3]), 0);
    EXPECT_EQ(menu.Count(kBlue, bar[0], bar[1], bar[2], bar[3]), 0) << "no title bar under the open menu";
    EXPECT_GT(menu.Count(kWhite, bar[0], bar[1], bar[2], bar[3]), bar[2] * bar[3] / 2) << "the menu's panel";
    if (!::testing::Test::HasFailure())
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

/* The entries of a log, the older part (FILE.1) first, that are about what:
 * their texts in order. */
[[maybe_unused]] std::vector<std::string> Entries(const fs::path& log, const std::string& what)
{
    std::vector<std::string> texts;
    for (const fs::path& f : {fs::path(log.string() + ".1"), log}) {
        std::istringstream lines(Slurp(f));
        const std::string mark = "  " + what + ": ";
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t at = line.find(mark); at != std::string::npos && at < 30)
                texts.push_back(line.substr(at + mark.size()));
    }
    return texts;
}

/* Every line a client writes reaches the log with its client, in order,
 * written as fast as it can: while its pane shows the end, while the pane is
 * scrolled back, while the window is hidden, and each state of a line it
 * writes over in place. */
TEST(QuorvDesk, EveryLineAClientWritesIsLoggedInOrderWhateverItsPaneShows)
{
#if !defined(QV_QUORVDESK) || !defined(QV_TEST_CLIENTS)
    GTEST_SKIP() << "quorvdesk is not built";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-flood-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "play") << "wait pane 1 \"burst 1 done\"\n"
                                   "scroll 1 0\n"
                                   "menu \"PPC Client\" \"Update\"\n" // burst 2, scrolled back
                                   "iconify\n"
                                   "rexx UPDATE\n"                   // burst 3, hidden
                                   "appicon\n"
                                   "scroll 1 end\n"
                                   "wait pane 1 \"burst 3 done\"\n"
                                   "quit\n";
    const fs::path log = dir / "desk.log";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --log " + log.string() +
                      " --clients ppc --client " QV_TEST_CLIENTS "/flood --script " + (dir / "play").string() + " >" +
                      (dir / "out").string() + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    std::vector<std::string> expected;
    for (int burst = 1; burst <= 3; ++burst) {
        const std::string b = "burst " + std::to_string(burst);
        for (int i = 1; i <= 3000; ++i) {
            expected.push_back(b + " line " + std::to_string(i));
            if (i % 100 == 0)
                for (const char* step : {"a", "b", "c"})
                    expected.push_back(b + " step " + std::to_string(i) + ": " + step);
        }
        expected.push_back(b + " done");
    }
    const std::vector<std::string> logged = Entries(log, "pane PowerPC");
    EXPECT_EQ(logged.size(), expected.size());
    const auto diff = std::mismatch(logged.begin(), logged.end(), expected.begin(), expected.end());
    EXPECT_TRUE(diff.first == logged.end() && diff.second == expected.end())
        << "first difference at entry " << (diff.first - logged.begin()) << ": logged \""
        << (diff.first != logged.end() ? *diff.first : "(none)") << "\", written \""
        << (diff.second != expected.end() ? *diff.second : "(none)") << "\"";
    EXPECT_TRUE(Entries(log, "pane").empty()) << "a line without its client";
    // The client's end comes after its last line.
    const std::string text = Slurp(log);
    EXPECT_LT(text.find("pane PowerPC: burst 3 done"), text.find("client: flood ended (exit 0)")) << text.substr(0, 2000);
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
#endif
}

/* Each pane's lines are logged under their own client after the other
 * client, which owned the window, has gone: the 68K client's pane is then
 * the first, and still the M68K one. */
TEST(QuorvDesk, TheLogNamesEachClientsPaneAfterTheOwnerHasGone)
{
#if !defined(QV_QUORVDESK) || !defined(QV_TEST_CLIENTS)
    GTEST_SKIP() << "quorvdesk is not built";
#else
    fs::path dir = fs::temp_directory_path() / ("quorvdesk-panes-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "play") << "wait pane 1 \"leaver attached\"\n"
                                   "wait pane 2 \"68K demo client\"\n"
                                   "menu \"PPC Client\" \"Restart\"\n" // the owner leaves
                                   "wait pane 1 \"primes\"\n"
                                   "menu \"68K Client\" \"Pause\"\n"
                                   "wait last 1 \"paused\"\n"
                                   "quit\n";
    const fs::path log = dir / "desk.log";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --log " + log.string() +
                      " --client " QV_TEST_CLIENTS "/leaver --script " + (dir / "play").string() + " >" +
                      (dir / "out").string() + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "out");
    const std::string text = Slurp(log);
    const std::size_t gone = text.find("client: leaver ended");
    ASSERT_NE(gone, std::string::npos) << text;
    const std::string after = text.substr(gone);
    EXPECT_EQ(after.find("pane PowerPC:"), std::string::npos) << after;
    EXPECT_NE(after.find("pane M68K: "), std::string::npos) << after;
    EXPECT_NE(after.find("paused"), std::string::npos) << after;
    EXPECT_EQ(Entries(log, "pane PowerPC"), std::vector<std::string>{"leaver attached"});
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
#endif
}

} // namespace
