/* The views a frame reads once: the screen's bar taken from the active
 * window's view says what the desktop says, and a drawing from views read
 * reads nothing more of the desktop. */
#include "GuiFixture.h"

#include <screen.h>
#include <views.h>

#include <functional>
#include <future>
#include <set>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

using ViewsTest = OwnerTest;

// Each step starts from the state the one before left, so their order matters: the preferences
// must be open before the main window is clicked, and the requester up before it is answered.
// After each step the title in freshly read views is compared with the desktop's own.
TEST_F(ViewsTest, TheScreensBarIsTheActiveWindowsScreenTitleElseTheScreens)
{
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Declared outside the steps because two of them share it by reference: one starts the call,
    // the next waits for its end.
    std::future<void> served;
    const Step steps[] = {
        {"the main window active", [] {}},
        {"the preferences opened, active", [&] {
             ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
             Serve();
         }},
        {"the main window made active", [&] { ASSERT_TRUE(desk().ClickIntoWindow(kMain)); }},
        {"the About requester", [&] {
             ASSERT_TRUE(desk().ClickCloseGadget(kPrefs));
             Serve();
             ASSERT_TRUE(desk().PickMenu(kMain, 0, 6));
             // Started without waiting, as the requester has to be up while this call is still
             // running; the next step answers it and only then expects the call to finish.
             served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
             ASSERT_TRUE(desk().WaitForRequester(30000));
         }},
        {"iconified: no window", [&] {
             ASSERT_TRUE(desk().AnswerRequester(0));
             ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
             ASSERT_TRUE(desk().ClickIconifyGadget(kMain));
             Serve();
             ASSERT_FALSE(MainWindow());
         }},
    };
    // A set, so titles repeated over the steps count once; the comparison after the loop fails if
    // the bar kept a single title throughout.
    std::set<std::string> titles;
    for (const Step& s : steps) {
        s.change();
        const qs::Views v = qs::ReadViews(desk());
        EXPECT_EQ(v.screenTitle, desk().ScreenTitleBar()) << s.what;
        titles.insert(v.screenTitle);
    }
    // The client's own screen title and the screen's were both seen.
    EXPECT_EQ(titles, (std::set<std::string>{"PPC client 3.0", "Workbench Screen"}));
}

TEST_F(ViewsTest, ADrawingFromViewsReadReadsNothingMoreOfTheDesktop)
{
    const qs::Views before = qs::ReadViews(desk());
    ASSERT_FALSE(before.windows.empty());
    // The move below starts from this old position, and `before` is not read again, so it goes
    // stale on purpose. The first window listed is taken to be the main one.
    const int left = before.windows.front().left;
    ASSERT_TRUE(desk().MoveWindow(kMain, left + 120, 150));
    std::string why;
    qs::PixelScreen fromViews, fromDesk, fromNow;
    ASSERT_TRUE(fromViews.Draw(before, {}, &why)) << why;
    ASSERT_TRUE(fromDesk.Draw(desk(), {}, &why)) << why;
    ASSERT_TRUE(fromNow.Draw(qs::ReadViews(desk()), {}, &why)) << why;
    const qs::Spot* was = fromViews.FindSpot(qs::SpotKind::TitleBar, kMain);
    const qs::Spot* is = fromDesk.FindSpot(qs::SpotKind::TitleBar, kMain);
    ASSERT_TRUE(was && is);
    EXPECT_EQ(was->y, before.windows.front().top) << "drawn where the views read say";
    EXPECT_EQ(is->y, 150);
    // Differing pixels are counted, so a mismatch gives one failure with its extent, not one for
    // each pixel.
    int differ = 0;
    for (int y = 0; y < fromDesk.height(); ++y)
        for (int x = 0; x < fromDesk.width(); ++x)
            differ += fromDesk.At(x, y) != fromNow.At(x, y);
    EXPECT_EQ(differ, 0) << "the views read now draw what the desktop shows now";
}

} // namespace
