/*
 * quorvdesk: the desktop of the host system in a window or a terminal, with
 * quorvgui.library's window and the two demo clients using it. Without a
 * terminal it plays a script of actions (or a short tour) and prints what the
 * screen shows.
 */
#include "app.h"
#include "remote.h"
#include "window.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    qd::Options opt;
    opt.libsDir = QV_LIBS_DIR;
    bool help = false;
    std::string error;
    if (!qd::ParseOptions(argc, argv, &opt, &help, &error)) {
        std::fprintf(stderr, "quorvdesk: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(qd::UsageText(opt).c_str(), stdout);
        return 0;
    }
    if (!qd::HoldWorkDir(opt.workDir, &error)) {
        std::fprintf(stderr, "quorvdesk: %s\n", error.c_str());
        return 2;
    }
    // A window where there is a display to open one on, unless told otherwise.
    bool window = false;
    const bool headless = opt.script.empty() && opt.display == qd::Options::Display::None;
    if (opt.script.empty() && !headless && opt.display != qd::Options::Display::Terminal &&
        (opt.display == qd::Options::Display::Window || qd::DisplayNamed())) {
        window = qd::OpenDisplay(&error);
        if (!window && opt.display == qd::Options::Display::Window) {
            std::fprintf(stderr, "quorvdesk: no window can open: %s\n", error.c_str());
            return 2;
        }
    }
    bool terminal = !window && !headless && opt.script.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    struct winsize ws {};
    if (terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
        opt.columns = ws.ws_col;
        opt.rows = ws.ws_row;
    }

    qd::App app(opt);
    // After the REXX interpreter's first call, which sets its own handlers.
    qd::InstallSignalHandlers(&app);
    if (!app.Start()) {
        app.ReportEndings();
        for (const std::string& m : app.ui().TakeNewMessages())
            std::fprintf(stderr, "quorvdesk: %s\n", m.c_str());
        std::fprintf(stderr, "quorvdesk: no client could start (libraries in %s)\n", opt.libsDir.c_str());
        return 1;
    }
    if (headless || !opt.vnc.listen.empty()) {
        std::unique_ptr<qd::RemoteView> remote;
        if (!opt.vnc.listen.empty()) {
            remote = std::make_unique<qd::RemoteView>(app);
            if (!remote->Open(&error)) {
                std::fprintf(stderr, "quorvdesk: --vnc %s: %s\n", opt.vnc.listen.c_str(), error.c_str());
                app.StopClients();
                return 2;
            }
        }
        if (headless)
            return qd::RunHeadless(app, remote.get());
        std::fprintf(stderr, "quorvdesk: --vnc serves the screen with --display none only, for now\n");
        app.StopClients();
        return 2;
    }
    if (window)
        return qd::RunWindow(app, opt.scale);
    if (terminal)
        return qd::RunTerminal(app);
    if (!opt.script.empty()) {
        std::ifstream in(opt.script);
        if (!in) {
            std::fprintf(stderr, "quorvdesk: --script %s: unreadable\n", opt.script.c_str());
            return 2;
        }
        return qd::RunScript(app, in, opt.script.string(), std::cout);
    }
    std::istringstream tour(qd::TourScript(opt));
    return qd::RunScript(app, tour, "tour", std::cout);
}
