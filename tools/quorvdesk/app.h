#ifndef QUORVDESK_APP_H
#define QUORVDESK_APP_H
/*
 * The front end as a whole: the host system with its desktop, the demo
 * clients running on it, the UI over the desktop, and the REXX host, run by
 * one loop (App::Run) over a Display: the terminal, a window, a script
 * played, or none.
 */
#include "display.h"
#include "log.h"
#include "rexx.h"
#include "ui.h"

#include "../democlient/runner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qd {

struct Options {
    std::vector<uint32> clients{GUI_CPU_PPC, GUI_CPU_68K}; // in the order they start
    std::filesystem::path libsDir;                  // the project's libraries
    std::vector<std::filesystem::path> moreLibsDirs; // --libs, each added to LIBS:
    std::filesystem::path configDir; // SYS:, and where the three below are unless named
    std::filesystem::path envarcDir; // ENVARC:, the settings kept
    std::filesystem::path workDir;   // the clients' work, one directory each (WORK:)
    std::filesystem::path envDir;    // ENV:, kept only when named; else in RAM: for the run
    std::filesystem::path icon;   // the first client's icon (".info"), or empty
    std::filesystem::path rexx;   // a REXX script to run at the start
    std::filesystem::path script; // a list of actions to play instead of the terminal
    std::filesystem::path logFile; // the log; empty: quorvdesk.log in the configuration directory
    /* A person's own client programs, each in place of the demo client of its kind. */
    std::filesystem::path program68K, programNative;
    std::string args68K; // the argument line program68K's Main gets ("" when none)
    std::string argsNative; // the argument line programNative's entry point gets
    int columns = 90, rows = 28;  // the terminal's size at the start
    int screenWidth = 800, screenHeight = 600; // the screen's, in pixels
    bool strict = false;          // a client is stopped at its first misuse
    /* Where the screen is shown: a window of the host where there is a
     * display (and it opens), else the terminal; or the one named (None:
     * nowhere, until ARexx QUIT or a signal ends the run). */
    enum class Display { Any, Window, Terminal, None } display = Display::Any;
    /* The screen served to VNC viewers (--vnc): where, and what it asks. */
    struct Vnc {
        std::string listen; // "[ADDR:]PORT"; empty: not served
        std::filesystem::path passwordFile, cert, key;
        bool viewOnly = false, web = false;
    } vnc;
    int scale = 1; // the window's pixels for one of the screen's, each way
};

/* Reads the options; on a mistake, a one-line message in *error and false.
 * --help sets *help. */
bool ParseOptions(int argc, char** argv, Options* opt, bool* help, std::string* error);
/* The options, with where each directory is for these options. */
std::string UsageText(const Options& opt);

/* The work directory held for this process alone, as long as it runs: a
 * second desktop on it would hand out every unit twice. On failure (another
 * desktop holds it, or it cannot be made) a one-line message in *error. */
bool HoldWorkDir(const std::filesystem::path& dir, std::string* error);

class App;
/* A new file in the configuration's pictures folder, named by the time. */
std::filesystem::path PictureFile(const App& app);
/* A file not there yet: FOLDER/NAME-TIME.EXT in the configuration directory. */
std::filesystem::path NewFile(const App& app, const std::string& folder, const std::string& name, const std::string& ext);

class App {
public:
    explicit App(const Options& opt);
    ~App();

    /* Starts the clients, one after the other (each the GUI's owner or guest in
     * that order). False when none could start. */
    bool Start();
    /* Everything the person or a script asks to quit goes here; the loops see it. */
    void RequestQuit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }
    /* All clients have ended. */
    bool ClientsDone() const;
    /* Shows the desktop on d until the person quits, a signal asks to, d
     * has nothing more to give, or (where d ends with them) the clients
     * end; then stops the clients. The process's exit status. */
    int Run(Display& d);
    /* One frame of Run's: the desktop's changes drained, read once by the
     * Ui, the pixel screen drawn from that for a display of pixels, and
     * presented with its damage. The count of changes it has shown. */
    unsigned long Frame(Display& d);
    /* Tells the clients to quit as a person would, answering what blocks
     * them, and waits: the library's quit to both, Ctrl-C after a short wait
     * to those still running; one that still runs after a longer one is named
     * in a report and the process ends (status 1). Each end is noted as by
     * ReportEndings. */
    void StopClients();
    /* Notes about clients that have ended, once each: in the log and the
     * message area. */
    void ReportEndings();

    /* An ARexx command to the port, waited for on a thread of its own; the
     * answer comes as a message. */
    void SendARexxLater(const std::string& word);
    std::optional<int32> SendARexx(const std::string& word, int timeoutMs = 10000);
    /* A REXX script's command to the host its ADDRESS names. */
    RexxHost::Answer SendToHost(const std::string& host, const std::string& command);
    void RunRexxLater(const std::string& file);
    /* The screen as drawn in pixels, with the menu the person holds open,
     * written as a PNG at the screen's size. What the drawing could not do as
     * asked (a font not installed) goes to the message area and the log. */
    bool WritePicture(const std::string& path, std::string* why);

    const Options& options() const { return opt_; }
    const std::vector<std::unique_ptr<demo::RunningClient>>& clients() const { return clients_; }
    host::System& sys() { return *sys_; }
    host::Desktop& desk() { return *desk_; }
    Ui& ui() { return *ui_; }
    RexxHost& rexx() { return *rexx_; }
    Log& log() { return *log_; }

private:
    void StopAll(); // StopClients but for the notes of the endings

    Options opt_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<host::System> sys_;
    host::Desktop* desk_ = nullptr;
    std::unique_ptr<Ui> ui_;
    std::unique_ptr<RexxHost> rexx_;
    std::vector<std::unique_ptr<demo::RunningClient>> clients_;
    std::vector<std::string> labels_; // what the endings call each client
    std::vector<bool> reported_;
    std::atomic<bool> quit_{false};

    /* The thread that waits for answers to typed ARexx commands. */
    std::mutex cmdMutex_;
    std::condition_variable cmdCv_;
    std::deque<std::string> commands_;
    bool cmdStop_ = false;
    std::thread cmdThread_;
};

/* The displays. The terminal's takes stdin and stdout, which are a terminal;
 * a script's plays the actions read from in, printing to out (errors with
 * name and the line's number to stderr); none shows nothing. */
std::unique_ptr<Display> TerminalDisplay(App& app);
std::unique_ptr<Display> ScriptDisplay(App& app, std::istream& in, const std::string& name, std::ostream& out);
std::unique_ptr<Display> NoDisplay(App& app);
/* The actions of the tour that runs when there is no terminal and no script,
 * fitted to the clients the options start (demo clients or one's own). */
std::string TourScript(const Options& opt);
/* The actions a script may hold, one line each with what it takes and does. */
std::string ScriptActionsText();

/* Signal handling shared by all: SIGINT, SIGTERM and SIGHUP ask to quit;
 * a crash first puts the terminal back. */
void InstallSignalHandlers(App* app);
/* Whether curses has the terminal (standard error is held meanwhile). */
void TerminalInUse(bool inUse);
bool TerminalInUse();
/* Standard error into a file of its own, and back with what was written
 * put out (ReleaseStderr only makes calls safe in a signal handler). */
void HoldStderr();
void ReleaseStderr();

} // namespace qd

#endif
