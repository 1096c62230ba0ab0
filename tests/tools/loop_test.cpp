/* The front end's one loop over a display (App::Run), driven with a display
 * of the test's own that records what the loop asks of it and answers its
 * waits as each case says: the pace of frames for changes against input,
 * the ends of a run, and the screen's size a display asks for. No client is
 * started: the loop runs on the desktop alone. */
#include "app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Woke = qd::Display::Woke;
using namespace std::chrono_literals;

struct Recorder final : qd::Display {
    Clock::duration pace = 200ms;
    bool endsWithClients = false;
    std::optional<qd::Size> size;
    std::function<Woke(const qd::Waiting&, std::size_t)> answer; // the wait's number, from 1
    std::vector<Clock::time_point> presented;
    std::vector<qd::Waiting> waits;
    bool closed = false;
    std::optional<bool> ended;

    Clock::duration Pace() const override { return pace; }
    std::optional<qd::Size> ScreenSize() const override { return size; }
    std::function<void()> onPresent;
    void Present(const std::vector<qd::Box>&) override
    {
        presented.push_back(Clock::now());
        if (onPresent)
            onPresent();
    }
    Woke Wait(const qd::Waiting& w) override
    {
        waits.push_back(w);
        return answer(w, waits.size());
    }
    bool EndsWithClients() const override { return endsWithClients; }
    void Close() override { closed = true; }
    void Ended(bool quitByThemselves) override { ended = quitByThemselves; }
    int Status() const override { return 7; }
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("qvloop-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::string config = dir_.string(), why;
        char* argv[] = {const_cast<char*>("quorvdesk"), const_cast<char*>("--config"), config.data()};
        qd::Options opt;
        bool help = false;
        ASSERT_TRUE(qd::ParseOptions(3, argv, &opt, &help, &why)) << why;
        opt.libsDir = QV_LIBS_DIR;
        app_ = std::make_unique<qd::App>(opt);
    }
    void TearDown() override
    {
        app_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::unique_ptr<qd::App> app_;
};

TEST_F(LoopTest, ChangesAloneWaitForThePaceAndInputIsAnsweredAtOnce)
{
    Recorder d;
    d.answer = [&](const qd::Waiting& w, std::size_t n) {
        switch (n) {
        case 1: // after the first frame: waiting for changes, nothing due
            EXPECT_TRUE(w.changes);
            EXPECT_EQ(w.changeFd, app_->desk().ChangeFd());
            app_->desk().Changed();
            return Woke::kChanged;
        case 2: // a frame is due: only input may bring it before the pace's end
            EXPECT_FALSE(w.changes);
            EXPECT_TRUE(w.until && *w.until <= d.presented.at(0) + d.pace + 1ms);
            if (w.until)
                std::this_thread::sleep_until(*w.until);
            return Woke::kTime;
        case 3: return Woke::kInput;
        default: return Woke::kGone;
        }
    };
    EXPECT_EQ(app_->Run(d), 7);
    ASSERT_EQ(d.presented.size(), 3u);
    EXPECT_GE(d.presented[1] - d.presented[0], d.pace) << "a change alone was drawn before the pace's end";
    EXPECT_LT(d.presented[2] - d.presented[1], d.pace / 2) << "input waited for the pace";
    EXPECT_TRUE(d.closed);
    EXPECT_EQ(d.ended, false) << "the display's end asks the clients to quit";
}

TEST_F(LoopTest, AChangeThatCameWhileDrawingIsDrawnWithinThePace)
{
    Recorder d;
    d.onPresent = [&] {
        if (d.presented.size() == 1)
            app_->desk().Changed(); // a client's line while the first frame was drawn
    };
    d.answer = [&](const qd::Waiting& w, std::size_t n) {
        if (n == 1) {
            // Nothing is to wake it for that change: the next frame is due by the pace.
            EXPECT_FALSE(w.changes);
            EXPECT_TRUE(w.until && *w.until <= d.presented.at(0) + d.pace + 1ms);
            if (w.until)
                std::this_thread::sleep_until(*w.until);
            return Woke::kTime;
        }
        if (n == 2) {
            EXPECT_TRUE(w.changes) << "the second frame drained the change";
        }
        return Woke::kGone;
    };
    app_->Run(d);
    EXPECT_EQ(d.presented.size(), 2u);
    EXPECT_EQ(d.waits.size(), 2u);
}

TEST_F(LoopTest, TheRunEndsAsItsDisplayAndTheClientsSay)
{
    // No client runs here: a person's display ends with them at once, having
    // shown nothing; a script's plays on until it is done.
    struct Case {
        const char* what;
        bool endsWithClients;
        std::size_t frames;
        bool quitByThemselves;
    };
    for (const Case& c : {Case{"ends with the clients", true, 0, true}, Case{"plays on to its end", false, 1, false}}) {
        Recorder d;
        d.endsWithClients = c.endsWithClients;
        d.answer = [](const qd::Waiting&, std::size_t) { return Woke::kGone; };
        EXPECT_EQ(app_->Run(d), 7) << c.what;
        EXPECT_EQ(d.presented.size(), c.frames) << c.what;
        EXPECT_EQ(d.ended, c.quitByThemselves) << c.what;
        EXPECT_TRUE(d.closed) << c.what;
        TearDown();
        SetUp();
    }
}

TEST_F(LoopTest, AQuitAskedElsewhereEndsTheRunAtItsNextWake)
{
    Recorder d;
    d.answer = [&](const qd::Waiting&, std::size_t n) {
        if (n > 1)
            ADD_FAILURE() << "waited again after the quit";
        std::thread([&] { app_->RequestQuit(); }).join(); // as a signal does, from another thread
        app_->desk().Changed();
        return Woke::kChanged;
    };
    app_->Run(d);
    EXPECT_EQ(d.presented.size(), 1u);
    EXPECT_EQ(d.ended, false);
}

TEST_F(LoopTest, TheScreenTakesTheSizeTheDisplayAsksFor)
{
    Recorder d;
    d.size = qd::Size{640, 400};
    d.answer = [&](const qd::Waiting&, std::size_t n) {
        if (n == 1) {
            EXPECT_EQ(app_->ui().view().setup->width, 640) << "the frame read the screen before it was sized";
            d.size = qd::Size{500, 300}; // the window made smaller
            return Woke::kInput;
        }
        return Woke::kGone;
    };
    app_->Run(d);
    ASSERT_TRUE(app_->desk().ScreenShown());
    EXPECT_EQ(app_->desk().ScreenShown()->width, 500);
    EXPECT_EQ(app_->desk().ScreenShown()->height, 300);
    EXPECT_EQ(d.presented.size(), 2u);
}

} // namespace
