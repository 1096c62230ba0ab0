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

} // namespace
