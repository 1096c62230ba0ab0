/* The front end started as a person starts it, with options a script cannot
 * make: the first client started from an icon on disk. */
#include "IconWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    std::ofstream(dir / "play") << "wait \"app icons: [quorv]\"\n"
                                   "snapshot\n"
                                   "appicon\n"
                                   "wait window \"Quorvia client\"\n"
                                   "wait pane 2 \"68K demo client\"\n"
                                   "quit\n";
    std::string cmd = std::string(QV_QUORVDESK) + " --config " + dir.string() + " --icon " + (dir / "Drawer" / "quorv-demo.info").string() +
                      " --script " + (dir / "play").string() + " >" + (dir / "out").string() + " 2>&1 </dev/null";
    int status = std::system(cmd.c_str());
    std::string out = Slurp(dir / "out");
    EXPECT_EQ(status, 0) << out;
    std::string first = out.substr(0, out.find("> appicon"));
    EXPECT_NE(first.find("--- snapshot 1"), std::string::npos) << out;
    EXPECT_EQ(first.find("Quorvia client ="), std::string::npos) << "no window while hidden:\n" << first;
    fs::remove_all(dir);
#endif
}

} // namespace
