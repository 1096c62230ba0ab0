/* The screen served to VNC viewers: where it may listen and with what, the
 * frame a real viewer takes, the damage it is sent, the viewers' pointer and
 * keys as the person's, view-only, several viewers and one that stalls. */
#include "GuiFixture.h"
#include "TestViewer.h"

#include <input.h>
#include <qvremote.h>
#include <screen.h>

#include <quorvgui/quorvgui_ids.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

/* A file written with the mode given. */
fs::path WriteFile(const fs::path& p, const std::string& text, mode_t mode)
{
    std::ofstream(p) << text;
    chmod(p.c_str(), mode);
    return p;
}

struct ListenCase {
    const char* text;
    bool ok;
    const char* address;
    int port;
};

TEST(RemoteOptions, ListenAddressAndPort)
{
    const ListenCase cases[] = {
        {"5900", true, "127.0.0.1", 5900},
        {"0", true, "127.0.0.1", 0},
        {"127.0.0.2:5901", true, "127.0.0.2", 5901},
        {"localhost:5902", true, "127.0.0.1", 5902},
        {"0.0.0.0:5903", true, "0.0.0.0", 5903},
        {"[::1]:5904", true, "::1", 5904},
        {"[::]:5905", true, "::", 5905},
        {"", false, "", 0},
        {"65536", false, "", 0},
        {"59x0", false, "", 0},
        {"host.example:5900", false, "", 0},
        {"::1:5900", false, "", 0},
        {"[::1]5900", false, "", 0},
        {"127.0.0.1:", false, "", 0},
    };
    for (const ListenCase& c : cases) {
        qr::Settings s;
        std::string error;
        EXPECT_EQ(qr::ParseListen(c.text, &s, &error), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(s.address, c.address) << c.text;
            EXPECT_EQ(s.port, c.port) << c.text;
            EXPECT_TRUE(s.enabled);
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    for (const char* a : {"127.0.0.1", "127.9.8.7", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(qr::IsLoopback(a)) << a;
    for (const char* a : {"0.0.0.0", "10.0.0.1", "128.0.0.1", "::", "::ffff:10.0.0.1"})
        EXPECT_FALSE(qr::IsLoopback(a)) << a;
}

/* Another address than the loopback needs a password only its owner can
 * read; the rest of what the options name must be there. */
TEST(RemoteOptions, SafeByDefault)
{
    const fs::path dir = fs::temp_directory_path() / ("qvremote-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path good = WriteFile(dir / "good", "sesame\n", 0600);
    const fs::path shared = WriteFile(dir / "shared", "sesame\n", 0640);
    const fs::path world = WriteFile(dir / "world", "sesame\n", 0604);
    const fs::path empty = WriteFile(dir / "empty", "\nsecond\n", 0600);
    const fs::path page = dir / "page";
    fs::create_directories(page);
    WriteFile(page / "vnc.html", "<html></html>", 0644);

    struct Case {
        const char* what;
        std::string listen;
        fs::path password;
        bool ok;
        const char* says; // a part of the refusal
    };
    const Case cases[] = {
        {"local, no password", "5900", {}, true, ""},
        {"every address, no password", "0.0.0.0:5900", {}, false, "--vnc-password-file"},
        {"IPv6 any, no password", "[::]:5900", {}, false, "--vnc-password-file"},
        {"every address, a private password", "0.0.0.0:5900", good, true, ""},
        {"a password the group reads", "0.0.0.0:5900", shared, false, "chmod 600"},
        {"a password the world reads", "5900", world, false, "chmod 600"},
        {"no password on the first line", "0.0.0.0:5900", empty, false, "no password"},
        {"no such password file", "0.0.0.0:5900", dir / "none", false, "No such file"},
        {"a directory for a password", "0.0.0.0:5900", dir, false, "not a regular file"},
    };
    for (const Case& c : cases) {
        qr::Settings s;
        std::string error;
        ASSERT_TRUE(qr::ParseListen(c.listen, &s, &error)) << error;
        s.passwordFile = c.password;
        EXPECT_EQ(qr::CheckSettings(s, &error), c.ok) << c.what << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        }
        EXPECT_EQ(error.find("sesame"), std::string::npos) << "a refusal never shows the password";
    }
    std::string password, error;
    ASSERT_TRUE(qr::ReadPassword(good, &password, &error)) << error;
    EXPECT_EQ(password, "sesame");

    qr::Settings s;
    s.enabled = true;
    s.cert = good;
    EXPECT_FALSE(qr::CheckSettings(s, &error)) << "a certificate without its key";
    s.key = dir / "none";
    EXPECT_FALSE(qr::CheckSettings(s, &error)) << "a key that is not there";
    s.key = good;
    EXPECT_TRUE(qr::CheckSettings(s, &error)) << error;
    s = {};
    s.enabled = true;
    s.web = true;
    s.webDir = dir;
    EXPECT_FALSE(qr::CheckSettings(s, &error)) << "no page in the directory";
    s.webDir = page;
    EXPECT_TRUE(qr::CheckSettings(s, &error)) << error;
    // A server refuses what the checks refuse, before it listens.
    qr::Settings open;
    qr::ParseListen("0.0.0.0:0", &open, &error);
    qr::Server server(open, nullptr);
    EXPECT_FALSE(server.Start(320, 200, &error));
    EXPECT_EQ(server.port(), 0) << "it listened all the same";
    fs::remove_all(dir);
}

/* The library's window on the pixel screen, served on a free port of the
 * loopback; what the server logs is kept. */
struct RemoteTest : OwnerTest {
    void SetUp() override
    {
        OwnerTest::SetUp();
        if (HasFatalFailure())
            return;
        input = std::make_unique<qs::ScreenInput>(desk(), screen);
        viewerInput = std::make_unique<qr::ViewerInput>(*input);
        Draw();
    }
    void TearDown() override
    {
        server.reset();
        OwnerTest::TearDown();
    }
    void Draw()
    {
        std::string why;
        ASSERT_TRUE(screen.Draw(desk(), input->held(), &why)) << why;
    }
    void Serve(qr::Settings s = {})
    {
        s.enabled = true;
        s.address = "127.0.0.1";
        s.port = 0;
        server = std::make_unique<qr::Server>(s, [this](const std::string& line) {
            std::lock_guard<std::mutex> g(logMutex);
            logged.push_back(line);
        });
        std::string why;
        ASSERT_TRUE(server->Start(screen.width(), screen.height(), &why)) << why;
        server->Present(screen, screen.damage());
    }
    /* A frame as the front end's loop makes one: drawn, and its damage served. */
    void Frame()
    {
        Draw();
        std::vector<qs::Rect> damage = input->TakeDamage();
        damage.insert(damage.end(), screen.damage().begin(), screen.damage().end());
        server->Present(screen, damage);
    }
    /* The viewers' events handed on, until n have come (bounded: a deadlock guard). */
    std::size_t TakeEvents(std::size_t n)
    {
        std::size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < n && std::chrono::steady_clock::now() < end) {
            pollfd p{server->WakeFd(), POLLIN, 0};
            poll(&p, 1, 50);
            for (const qr::ViewerEvent& e : server->TakeEvents()) {
                viewerInput->Apply(e, 1000);
                ++got;
                Frame(); // the person sees what each act opened before the next
            }
        }
        return got;
    }
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> g(logMutex);
        for (const std::string& l : logged)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool WaitLogged(const std::string& part)
    {
        for (int i = 0; i < 1000 && !Logged(part); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Logged(part);
    }
    ::testing::AssertionResult SameAsScreen(const TestViewer& v)
    {
        if (v.width != screen.width() || v.height != screen.height())
            return ::testing::AssertionFailure() << "the viewer has " << v.width << "x" << v.height;
        long differ = 0;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x)
                differ += v.At(x, y) != screen.At(x, y);
        if (differ)
            return ::testing::AssertionFailure() << differ << " pixels differ from the screen";
        return ::testing::AssertionSuccess();
    }
    /* The viewer's right button held from the middle of the screen over the
     * menu's title, let go over its item, each step handed on and drawn. */
    void PickThroughViewer(TestViewer& v, const std::string& menu, const std::string& item)
    {
        v.Pointer(4, 400, 300);
        ASSERT_EQ(TakeEvents(1), 1u);
        ASSERT_EQ(input->held().menu, 0) << "the right button shows the menus";
        auto [tx, ty] = Mid(qs::SpotKind::MenuTitle, menu);
        v.Pointer(4, tx, ty);
        ASSERT_EQ(TakeEvents(1), 1u);
        auto [ix, iy] = Mid(qs::SpotKind::MenuItem, item);
        v.Pointer(4, ix, iy);
        v.Pointer(0, ix, iy);
        ASSERT_EQ(TakeEvents(2), 2u);
    }
    /* A viewer connected and sent the whole screen. */
    void Connect(TestViewer& v, const std::string& password = {})
    {
        std::string why;
        ASSERT_TRUE(v.Connect(server->port(), password, &why)) << why;
        ASSERT_TRUE(v.Update(false));
        EXPECT_TRUE(SameAsScreen(v));
    }
    std::pair<int, int> Mid(qs::SpotKind kind, const std::string& text)
    {
        const qs::Spot* s = screen.FindSpot(kind, text);
        EXPECT_TRUE(s) << int(kind) << " " << text;
        return s ? std::pair{s->x + s->width / 2, s->y + s->height / 2} : std::pair{0, 0};
    }

    qs::PixelScreen screen;
    std::unique_ptr<qs::ScreenInput> input;
    std::unique_ptr<qr::ViewerInput> viewerInput;
    std::unique_ptr<qr::Server> server;
    std::mutex logMutex;
    std::vector<std::string> logged;
};

/* Debian's gtk-vnc capture tool takes the frame the server serves: equal to
 * the screen's picture pixel for pixel. */
TEST_F(RemoteTest, RealViewerTakesTheScreenPixelForPixel)
{
    if (std::system("command -v gvnccapture >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gvnccapture or convert is not installed (Debian's gvncviewer, imagemagick; make test "
                        "installs them)";
    owner->ConsoleOut(GUI_CPU_PPC, "a line the viewer sees");
    Draw();
    Serve();
    const fs::path png = fs::temp_directory_path() / ("qvremote-" + std::to_string(getpid()) + ".png");
    // gvnccapture names the port by its display number above 5900.
    const std::string cmd = "timeout 30 gvnccapture --quiet 127.0.0.1:" + std::to_string(server->port() - 5900) +
                            " " + png.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Its PNG's fourth channel is whatever the encodings left in the padding
    // byte: the colours alone, read back as a PPM.
    const fs::path ppm = png.string() + ".ppm";
    ASSERT_EQ(std::system(("convert " + png.string() + " -alpha off ppm:" + ppm.string()).c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, screen.width());
    ASSERT_EQ(h, screen.height());
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
    long differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            differ += (static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) != screen.At(x, y);
        }
    fs::remove(ppm);
    if (differ == 0)
        fs::remove(png);
    EXPECT_EQ(differ, 0) << "pixels that differ";
    EXPECT_TRUE(WaitLogged("viewer 1 connected from 127.0.0.1"));
    EXPECT_TRUE(WaitLogged("viewer 1 left after"));
}

/* After the first whole frame, a line in a pane is sent as the boxes it
 * damaged: a small part of a whole frame's bytes, and the viewer's frame is
 * the screen again. Two viewers each get it. */
TEST_F(RemoteTest, DamageOnlyToEveryViewer)
{
    Serve();
    TestViewer a, b;
    Connect(a);
    Connect(b);
    const long long whole = static_cast<long long>(screen.width()) * screen.height() * 4;
    owner->ConsoleOut(GUI_CPU_PPC, "one more line");
    Frame();
    ASSERT_FALSE(screen.damage().empty());
    for (TestViewer* v : {&a, &b}) {
        const long long before = v->bytesRead;
        std::vector<TestViewer::Box> boxes;
        ASSERT_TRUE(v->Update(true, &boxes));
        EXPECT_TRUE(SameAsScreen(*v));
        EXPECT_LT(v->bytesRead - before, whole / 10) << "a line's update";
        for (const TestViewer::Box& box : boxes) {
            bool inside = false;
            for (const qs::Rect& d : screen.damage())
                inside |= box.x >= d.x && box.y >= d.y && box.x + box.w <= d.x + d.width &&
                          box.y + box.h <= d.y + d.height;
            EXPECT_TRUE(inside) << "a box the frame did not damage: " << box.x << "," << box.y << " " << box.w << "x"
                                << box.h;
        }
    }
    EXPECT_EQ(server->traffic().viewers, 2);
}

/* The screen made smaller: the viewer is told the new size and sent all of it. */
TEST_F(RemoteTest, NewSizeReachesTheViewer)
{
    Serve();
    TestViewer v;
    std::string why;
    ASSERT_TRUE(v.Connect(server->port(), "", &why)) << why;
    ASSERT_TRUE(v.Update(false));
    desk().ResizeScreen(640, 480);
    Frame();
    ASSERT_EQ(screen.width(), 640);
    ASSERT_TRUE(v.Update(true)); // the new size, which a viewer answers with its request of the pixels
    EXPECT_EQ(v.width, 640);
    ASSERT_TRUE(v.Update(false));
    EXPECT_TRUE(SameAsScreen(v));
}

/* The viewer's right button held over the menu bar and let go over an item
 * picks it; the left button on the close gadget closes; a key with the
 * command key held picks its shortcut. All reach the client as its flags. */
TEST_F(RemoteTest, ViewerPointerAndKeysDriveTheDesktop)
{
    Serve();
    TestViewer v;
    std::string why;
    ASSERT_TRUE(v.Connect(server->port(), "", &why)) << why;
    PickThroughViewer(v, "Project", "Pause All");
    EXPECT_EQ(input->TakeActs(), std::vector<std::string>{"menu: Project / Pause All"});
    EXPECT_TRUE(OwnerTest::Serve() & CMD_PAUSE);

    // Super and P: Project / Pause All's shortcut, which now unpauses.
    v.Key(0xffeb, true);
    v.Key('p', true);
    v.Key('p', false);
    v.Key(0xffeb, false);
    ASSERT_EQ(TakeEvents(4), 4u);
    EXPECT_EQ(input->TakeActs().size(), 1u) << "the shortcut picked one item";
    EXPECT_TRUE(OwnerTest::Serve() & CMD_UNPAUSE);

    auto [cx, cy] = Mid(qs::SpotKind::CloseGadget, "Quorvia client");
    v.Pointer(0, cx, cy);
    v.Pointer(1, cx, cy);
    v.Pointer(0, cx, cy);
    ASSERT_EQ(TakeEvents(3), 3u);
    EXPECT_TRUE(OwnerTest::Serve() & CMD_QUIT);
}

/* Each viewer's buttons are its own: one holding the right button does not
 * make another's plain move a drag of the menus. */
TEST_F(RemoteTest, ViewersButtonsAreTheirOwn)
{
    qr::ViewerEvent e;
    e.viewer = 1, e.x = 400, e.y = 300, e.buttons = 4;
    viewerInput->Apply(e, 1000);
    Draw();
    ASSERT_EQ(input->held().menu, 0);
    e.viewer = 2, e.buttons = 0;
    viewerInput->Apply(e, 1000); // viewer 2 has held nothing: no release
    EXPECT_EQ(input->held().menu, 0) << "another viewer's move let go of the menus";
    e.viewer = 1;
    viewerInput->Apply(e, 1000);
    EXPECT_EQ(input->held().menu, -1) << "its own release closes them";
}

/* View only: the viewer sees the screen, and what it sends does nothing. */
TEST_F(RemoteTest, ViewOnlyIgnoresInput)
{
    qr::Settings s;
    s.viewOnly = true;
    Serve(s);
    TestViewer v;
    Connect(v);
    auto [cx, cy] = Mid(qs::SpotKind::CloseGadget, "Quorvia client");
    v.Pointer(0, cx, cy);
    v.Pointer(1, cx, cy);
    v.Pointer(0, cx, cy);
    v.Pointer(4, 400, 300);
    v.Key('q', true);
    // The viewer's messages are read in order: a frame after them proves
    // the events before it were read.
    ASSERT_TRUE(v.Update(false));
    EXPECT_TRUE(server->TakeEvents().empty());
    EXPECT_EQ(desk().QueuedInput("Quorvia client"), 0);
    EXPECT_EQ(input->held().menu, -1);
    EXPECT_TRUE(Logged("(view only)"));
}

/* With a password: the viewer that knows it gets in, one that does not is
 * refused (and logged), and the log never holds the password. */
TEST_F(RemoteTest, PasswordAsked)
{
    const fs::path file = fs::temp_directory_path() / ("qvremote-pw-" + std::to_string(getpid()));
    WriteFile(file, "opensesame\n", 0600);
    qr::Settings s;
    s.passwordFile = file;
    Serve(s);
    std::string why;
    {
        TestViewer none;
        EXPECT_FALSE(none.Connect(server->port(), "", &why)) << "in without a password";
    }
    {
        TestViewer wrong;
        EXPECT_FALSE(wrong.Connect(server->port(), "wrongpw", &why));
    }
    TestViewer right;
    Connect(right, "opensesame");
    fs::remove(file);
    EXPECT_TRUE(WaitLogged("authentication failed from 127.0.0.1")) << "the wrong password is in the log";
    EXPECT_FALSE(Logged("opensesame"));
    EXPECT_FALSE(Logged("opensesa"));
}

/* A viewer that asks for a frame and then reads nothing: frames go on being
 * presented (its updates merge into its modified region), and another
 * viewer gets what they changed. */
TEST_F(RemoteTest, StalledViewerSlowsNothing)
{
    Serve();
    TestViewer stalled, live;
    std::string why;
    ASSERT_TRUE(stalled.Connect(server->port(), "", &why, 4096)) << why;
    stalled.Request(false); // and never read
    ASSERT_TRUE(live.Connect(server->port(), "", &why)) << why;
    ASSERT_TRUE(live.Update(false));
    // Whole frames while the stalled one's socket is full: each is presented
    // at once (a deadlock guard bounds the lot).
    auto presenting = std::async(std::launch::async, [&] {
        for (int i = 0; i < 40; ++i) {
            owner->ConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(i)).c_str());
            Frame();
            screen.Invalidate();
        }
    });
    ASSERT_EQ(presenting.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a frame waited for a viewer";
    presenting.get();
    // All that changed meanwhile, merged into one update.
    ASSERT_TRUE(live.Update(true));
    EXPECT_TRUE(SameAsScreen(live));
}

} // namespace

namespace {

/* An HTTP GET on the server's port; the whole answer. */
std::string Get(int port, const std::string& target)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                break;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return answer;
}

/* The browser page's files on the viewers' own port, nothing outside its
 * directory; a viewer connects there as before. */
TEST_F(RemoteTest, PageOnTheSamePort)
{
    const fs::path dir = fs::temp_directory_path() / ("qvremote-web-" + std::to_string(getpid()));
    fs::create_directories(dir / "page" / "app");
    WriteFile(dir / "page" / "vnc.html", "<html>the page</html>", 0644);
    WriteFile(dir / "page" / "app" / "ui.js", "export default 1;", 0644);
    WriteFile(dir / "secret", "not for the web", 0644);
    qr::Settings s;
    s.web = true;
    s.webDir = dir / "page";
    Serve(s);
    const int port = server->port();
    std::string page = Get(port, "/vnc.html?host=127.0.0.1&port=" + std::to_string(port));
    EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page;
    EXPECT_NE(page.find("<html>the page</html>"), std::string::npos);
    EXPECT_NE(Get(port, "/").find("<html>the page</html>"), std::string::npos) << "the page is the default";
    std::string script = Get(port, "/app/ui.js");
    EXPECT_NE(script.find("Content-Type: application/javascript"), std::string::npos) << "as module scripts need";
    for (const char* outside : {"/../secret", "/app/../../secret", "/nothing.html", "secret"}) {
        std::string a = Get(port, outside);
        EXPECT_EQ(a.rfind("HTTP/1.0 404", 0), 0u) << outside << ": " << a;
        EXPECT_EQ(a.find("not for the web"), std::string::npos) << outside;
    }
    TestViewer v;
    Connect(v);
    fs::remove_all(dir);
}

} // namespace

namespace {

/* A line added to a full pane moves every row up: the viewer is sent that
 * as a copy of what it has, and the new row's pixels; far fewer bytes than
 * the pane's. */
TEST_F(RemoteTest, ScrolledRowsSentAsCopies)
{
    for (int i = 0; i < 40; ++i)
        owner->ConsoleOut(GUI_CPU_PPC, ("unit " + std::to_string(i) + " [100000, 200000): 8392 primes").c_str());
    Draw();
    Serve();
    TestViewer v;
    std::string why;
    ASSERT_TRUE(v.Connect(server->port(), "", &why)) << why;
    ASSERT_TRUE(v.Update(false));
    owner->ConsoleOut(GUI_CPU_PPC, "unit 40 [4000000, 4100000): 6998 primes");
    Frame();
    long long damaged = 0;
    for (const qs::Rect& d : screen.damage())
        damaged += static_cast<long long>(d.width) * d.height * 4;
    const long long before = v.bytesRead;
    std::vector<TestViewer::Box> boxes;
    ASSERT_TRUE(v.Update(true, &boxes));
    EXPECT_TRUE(SameAsScreen(v));
    EXPECT_GT(v.copies, 0) << "no copy was sent";
    std::string sent;
    for (const TestViewer::Box& b : boxes)
        sent += " " + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
    EXPECT_LT((v.bytesRead - before) * 4, damaged) << "sent:" << sent;
}

} // namespace

namespace {

/* Typing through a viewer: the left button chooses the preferences' integer
 * gadget, the digits' keys go into it and Return ends it, as at the window. */
TEST_F(RemoteTest, ViewerTypesIntoAGadget)
{
    Serve();
    TestViewer v;
    std::string why;
    ASSERT_TRUE(v.Connect(server->port(), "", &why)) << why;
    PickThroughViewer(v, "Settings", "Preferences...");
    OwnerTest::Serve();
    Frame();
    const std::optional<host::WindowView> w = desk().FindWindow("GUI Preferences");
    ASSERT_TRUE(w);
    std::size_t number = w->gadgets.size();
    for (std::size_t i = 0; i < w->gadgets.size(); ++i)
        if (w->gadgets[i].kind == host::GadgetKind::Integer && !w->gadgets[i].disabled && number == w->gadgets.size())
            number = i;
    ASSERT_LT(number, w->gadgets.size());
    const host::GadgetView& g = w->gadgets[number];
    const int x = w->left + g.box.left + g.box.width - 8, y = w->top + g.box.top + g.box.height / 2;
    v.Pointer(0, x, y);
    v.Pointer(1, x, y);
    v.Pointer(0, x, y);
    ASSERT_EQ(TakeEvents(3), 3u);
    for (uint32_t key : {uint32_t('4'), uint32_t('2')}) {
        v.Key(key, true);
        v.Key(key, false);
    }
    ASSERT_EQ(TakeEvents(4), 4u);
    ASSERT_TRUE(input->Typing());
    EXPECT_EQ(input->Typing()->second, "42");
    v.Key(0xff0d, true); // Return
    v.Key(0xff0d, false);
    ASSERT_EQ(TakeEvents(2), 2u);
    EXPECT_FALSE(input->Typing());
    const host::GadgetView typed = desk().FindWindow("GUI Preferences")->gadgets[number];
    EXPECT_EQ(typed.number, std::clamp(42, typed.minimum, typed.maximum));
}

} // namespace
