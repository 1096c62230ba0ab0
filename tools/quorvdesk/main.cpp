/*
 * quorvdesk: the desktop of the host system in a window or a terminal, with
 * quorvgui.library's window and the two demo clients using it. Without a
 * terminal it plays a script of actions (or a short tour) and prints what the
 * screen shows; with --display none it shows nothing and runs until quit.
 */
#include "app.h"
#include "remote.h"
#include "window.h"

#include <cstdio>
#include <memory>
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
    using Where = qd::Options::Display;
    bool window = false;
    if (opt.script.empty() && (opt.display == Where::Window || (opt.display == Where::Any && qd::DisplayNamed()))) {
        window = qd::OpenDisplay(&error);
        if (!window && opt.display == Where::Window) {
            std::fprintf(stderr, "quorvdesk: no window can open: %s\n", error.c_str());
            return 2;
        }
    }
    bool terminal = !window && opt.script.empty() && opt.display != Where::None && isatty(STDIN_FILENO) &&
                    isatty(STDOUT_FILENO);
    struct winsize ws {};
    if (terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
        opt.columns = ws.ws_col;
        opt.rows = ws.ws_row;
    }
    std::ifstream script;
    if (!opt.script.empty()) {
        script.open(opt.script);
        if (!script) {
            std::fprintf(stderr, "quorvdesk: --script %s: unreadable\n", opt.script.c_str());
            return 2;
        }
    }

    int status = 1;
    {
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
        std::istringstream tour(qd::TourScript(opt));
        std::unique_ptr<qd::Display> display;
        if (window && !(display = qd::OpenWindow(app, opt.scale, &error))) {
            std::fprintf(stderr, "quorvdesk: cannot open the window: %s\n", error.c_str());
            app.StopClients();
        } else if (!display) {
            // A script stands in for the person whatever --display says; with
            // --vnc and no display, the viewers are the display.
            display = script.is_open()            ? qd::ScriptDisplay(app, script, opt.script.string(), std::cout)
                      : opt.display == Where::None ? (opt.vnc.listen.empty() ? qd::NoDisplay(app) : nullptr)
                      : terminal                   ? qd::TerminalDisplay(app)
                                                   : qd::ScriptDisplay(app, tour, "tour", std::cout);
        }
        // The viewers beside the display, or alone.
        if (!opt.vnc.listen.empty() && (display || opt.display == Where::None) &&
            !(display = qd::RemoteDisplay(app, std::move(display), &error))) {
            std::fprintf(stderr, "quorvdesk: --vnc %s: %s\n", opt.vnc.listen.c_str(), error.c_str());
            app.StopClients();
            status = 2;
        }
        if (display)
            status = app.Run(*display);
        display.reset();
    }
    if (window)
        qd::CloseDisplay();
    return status;
}
