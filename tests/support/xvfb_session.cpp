/*
 * Runs a private X server, one program under test and, on request, a window manager, then drives
 * and inspects them from outside with command-line X tools. Child processes are forked by Spawn
 * with a built environment and redirected streams; Tool adds a deadline and collected output for
 * short commands, and most methods are a Tool call plus some parsing. The shared state is the
 * process ids, the display name, the work directory and a cached window id, which is looked up on
 * first use and emptied once the program is stopped or seen to have ended. Screenshots are decoded
 * to plain pixels first, then, for the strict form, reduced to palette indices at the unscaled
 * size.
 */
#include "tests/support/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gfx/palette.h"

// The test's own environment, which the children inherit as the base of theirs.
extern char** environ;

namespace icondeck::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Size of the picture at scale 1. DecodeWindowDump derives both the scale and the width of the
// black bars from it.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// Throws, so it belongs in the parent only. A forked child has to leave through _exit instead, or
// it would unwind a second copy of the test.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("xvfb session: " + what);
}

// The result points into the strings' own storage: the vector must outlive it and stay unchanged.
// The closing null is the end mark that exec expects of both argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Later entries replace earlier ones of the same name: first the inherited environment, then the
// display and the silent audio driver, then the leak suppressions, and last the caller's extras,
// which therefore win over everything. Keying by name keeps a variable from occurring twice.
std::vector<std::string> Environment(const std::string& display,
                                     const std::vector<std::string>& extra,
                                     const std::filesystem::path& leak_suppressions = {}) {
    std::map<std::string, std::string> by_name;
    // Splits at the first '=', so a value may contain more of them: "A=b=c" is filed under "A" and
    // kept whole. An entry without '=' is dropped.
    const auto put = [&by_name](const std::string& entry) {
        const auto equals = entry.find('=');
        if (equals != std::string::npos) by_name[entry.substr(0, equals)] = entry;
    };
    for (char** e = environ; *e != nullptr; ++e) put(*e);
    put("DISPLAY=" + display);
    put("SDL_AUDIODRIVER=dummy");
    if (!leak_suppressions.empty()) {
        // A sanitizer build of the program must not fail on what the system
        // libraries under SDL keep until exit (D-Bus).
        const auto old = by_name.find("LSAN_OPTIONS");
        // Options already set are kept and ours joined on with a colon. The stored entry includes
        // the variable's name, so "LSAN_OPTIONS=verbosity=1" simply grows at its end.
        put((old == by_name.end() ? std::string("LSAN_OPTIONS=") : old->second + ":") +
            "suppressions=" + leak_suppressions.string() + ":print_suppressions=0");
    }
    for (const auto& entry : extra) put(entry);
    std::vector<std::string> entries;
    for (const auto& [name, entry] : by_name) entries.push_back(entry);
    return entries;
}

// In the child: fd `from` becomes fd `to`, open across exec.
void MoveFd(int from, int to) {
    // dup2 of a descriptor onto itself changes nothing and would leave close-on-exec set, so the
    // flag is cleared by hand here.
    if (from == to) {
        fcntl(to, F_SETFD, 0);
    } else {
        // The copy made by dup2 starts without close-on-exec. The source keeps the flag it was
        // opened with and disappears at exec.
        dup2(from, to);
    }
}

// The descriptors stay the caller's: Spawn does not close them in the parent, so each caller
// closes its own copies afterwards.
struct Redirections {
    int out = -1;            // standard output, -1: /dev/null
    int err = -1;            // standard error, -1: /dev/null
    int extra = -1;          // passed on as fd 3, -1: none
    bool close_err = false;  // standard error closed instead
};

// Returns as soon as the child is forked. A command that cannot be run is not reported here but
// shows up later as exit status 127, and an unusable directory as 126. The caller has to reap the
// process. argv and env are taken by value because exec wants writable strings.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env,
            const std::filesystem::path& cwd, Redirections fds) {
    // All memory is allocated before the fork: in a process with several threads, another one
    // could hold the allocator's lock at that moment, and the child would wait for it for ever.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    const std::string dir = cwd.string();
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) Fail("cannot open /dev/null");
    const pid_t pid = fork();
    if (pid < 0) {
        close(null_fd);
        Fail("fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. A test that dies
        // without unwinding takes its server and program along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        if (fds.extra >= 0) MoveFd(fds.extra, 3);
        MoveFd(null_fd, 0);
        MoveFd(fds.out >= 0 ? fds.out : null_fd, 1);
        MoveFd(fds.err >= 0 ? fds.err : null_fd, 2);
        // Comes after the redirections, so that it overrides whatever was just put on descriptor
        // 2.
        if (fds.close_err) close(2);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec failed. _exit skips the exit handlers and stream buffers
        // inherited from the test, which would otherwise run or be written twice.
        _exit(127);
    }
    close(null_fd);
    return pid;
}

// Folds both ways of ending into one number, as shells do: a normal exit gives its own code, death
// by signal gives 128 plus the signal, so SIGKILL (9) reads as 137.
int StatusOf(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Polls every 5 ms and reaps the process when it has ended. Nothing is returned both when it still
// runs at the deadline and when there is no such child, for instance because it was reaped before.
// The state is asked before the clock, so a timeout of 0 still makes one check.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int wait_status = 0;
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) return StatusOf(wait_status);
        if (done < 0) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

// Ends a child of ours: politely, then for good.
void Stop(pid_t pid) {
    // kill takes 0 and negative numbers as groups of processes, and -1 as every process it may
    // signal, so an unset id must not get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitFor(pid, 2s)) return;
    // SIGKILL cannot be caught or ignored. The wait after it collects the process, so that no
    // zombie is left.
    kill(pid, SIGKILL);
    WaitFor(pid, 2s);
}

// A file that is missing or cannot be opened reads as an empty string, which lets error messages
// include logs that may not exist.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates what was there, so a log holds only the latest run that used its name. Close-on-exec
// keeps the descriptor out of children that were not given it on purpose.
int OpenForOutput(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create " + path.string());
    return fd;
}

// Most significant byte first: 00 00 00 07 reads as 7. The caller makes sure that four bytes are
// there.
std::uint32_t Card32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The 8-bit level of a channel given by its mask.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // Without a set bit the search for the lowest one below would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    // Brings the channel down to bit 0 and stretches it to 0..255. With the mask 0xF800 the shift
    // is 11 and the top value 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
    std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = mask >> shift;
    return top == 0xFF ? value : value * 255 / top;
}

// Starts Xvfb with the given screen, logging into `log_file`: its process, and
// the display it chose in `display`; nothing when it did not come up within
// 10 s (it is ended then).
std::optional<pid_t> StartServer(const std::string& screen, const std::filesystem::path& log_file,
                                 std::string& display) {
    int display_pipe[2];
    if (pipe2(display_pipe, O_CLOEXEC) != 0) Fail("pipe failed");
    const int log = OpenForOutput(log_file);
    // -noreset: by default the server resets when its last client leaves,
    // and refuses connections meanwhile; a probe by xdotool that ends just
    // before the program connects would then fail the program's start.
    const pid_t server =
        Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              Environment(":0", {}), {}, {-1, log, display_pipe[1]});
    close(log);
    // The parent must give up its write end, or a server that dies early would never show as end
    // of file and the full 10 s would pass.
    close(display_pipe[1]);

    // Xvfb writes its display number and a new line once it accepts clients.
    std::string number;
    const auto deadline = Clock::now() + 10s;
    // The number may arrive in pieces, so reading goes on until the new line. A timeout, an error
    // or the end of the pipe leaves the loop without one.
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{display_pipe[0], POLLIN, 0};
        // The time left is tested first because poll takes a negative timeout as no limit at all.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[32];
        const ssize_t got = read(display_pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(display_pipe[0]);
    // Digits without the new line do not count: the number could be incomplete and the server not
    // ready yet.
    if (number.find('\n') == std::string::npos) {
        Stop(server);
        return std::nullopt;
    }
    display = ":" + number.substr(0, number.find('\n'));
    return server;
}

}  // namespace

XvfbSession::XvfbSession(int screen_width, int screen_height) {
    // mkdtemp writes the chosen name over the X's in place, so the string has to be writable and
    // is read back afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "icondeck-x-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
    work_ = pattern;

    // A server that fails to start (on a loaded machine, or meeting another
    // one that took the same display at the same moment) gets a few more
    // tries; the only second chance the tests have.
    constexpr int kServerStartTries = 3;
    // Width, height and colour depth, such as "1280x960x24".
    const std::string screen =
        std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
    std::string logs;
    for (int attempt = 1; attempt <= kServerStartTries; ++attempt) {
        const auto log_file = work_ / ("xvfb-" + std::to_string(attempt) + ".log");
        if (const std::optional<pid_t> server = StartServer(screen, log_file, display_)) {
            server_ = *server;
            return;
        }
        // The log is copied into the message now, since the directory that holds it is removed
        // before the exception is thrown.
        logs += "attempt " + std::to_string(attempt) + ": " + ReadFile(log_file);
    }
    // A constructor that throws gets no destructor call, so the directory has to be removed here.
    std::filesystem::remove_all(work_);
    Fail("Xvfb did not start in " + std::to_string(kServerStartTries) + " tries: " + logs);
}

XvfbSession::~XvfbSession() {
    StopProgram();
    Stop(window_manager_);
    Stop(server_);
    // With an error code, remove_all reports trouble there instead of throwing, which in a
    // destructor would end the whole test run.
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
}

// Kills outright, with no chance to shut down, and does not record an exit status. Wait is the way
// to learn how a program ended by itself.
void XvfbSession::StopProgram() {
    if (program_ > 0) {
        kill(program_, SIGKILL);
        WaitFor(program_, 2s);
    }
    program_ = -1;
    window_.clear();
}

void XvfbSession::Start(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                        const std::vector<std::string>& env, ErrorStream errors) {
    StopProgram();
    // The old window has to be gone first, or a search by class could still find it once the new
    // program runs.
    WaitUntilNoWindow();
    // Otherwise Wait could hand out the previous program's status as that of the new one.
    exit_status_.reset();
    const int out = OpenForOutput(work_ / "program.out");
    int err = OpenForOutput(work_ / "program.err");
    if (errors == ErrorStream::BrokenPipe) {
        int err_pipe[2];
        if (pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe failed");
        close(err_pipe[0]);  // no reader: the first write meets a broken pipe
        // The file made above stays behind empty, so Errors() gives an empty string in this mode.
        close(err);
        err = err_pipe[1];
    }
    const auto suppressions = work_ / "lsan.supp";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the program starts and reads it.
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    Redirections fds{out, err, -1};
    fds.close_err = errors == ErrorStream::Closed;
    program_ = Spawn(argv, Environment(display_, env, suppressions), cwd, fds);
    close(out);
    close(err);
}

// Runs a command to its end and returns its standard output. A non-zero status throws, unless the
// caller passes `failed` and judges it itself; a timeout throws either way. argv needs at least
// two entries, since the messages name the first two.
std::string XvfbSession::Tool(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, bool* failed) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) Fail("pipe failed");
    // The tool's complaints go to a file, so that a failure can say why.
    const auto errors = work_ / "tool.err";
    const int err = OpenForOutput(errors);
    const pid_t pid = Spawn(argv, Environment(display_, {}), {}, {out_pipe[1], err, -1});
    close(err);
    // With this copy open, the read below would never meet the end of file after the tool has
    // gone.
    close(out_pipe[1]);
    std::string output;
    const auto deadline = Clock::now() + timeout;
    bool timed_out = false;
    // Output is drained before the process is waited for. A window dump is far larger than a pipe
    // holds, so a tool that nobody reads from would block and never exit.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{out_pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            timed_out = true;
            break;
        }
        char buffer[65536];
        const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out_pipe[0]);
    if (timed_out) kill(pid, SIGKILL);
    // The process is reaped before anything is thrown, so that a timed-out tool does not stay
    // behind as a zombie.
    const std::optional<int> status = WaitFor(pid, 5s);
    if (timed_out) Fail(argv[0] + " " + argv[1] + " timed out");
    // An absent status differs from 0 as well, so a tool that could not be reaped counts as
    // failed.
    if (failed != nullptr) {
        *failed = status != 0;
    } else if (status != 0) {
        Fail(argv[0] + " " + argv[1] + " failed: " + ReadFile(errors));
    }
    return output;
}

void XvfbSession::StartWindowManager() {
    if (window_manager_ > 0) return;
    // A configuration directory of its own: the defaults, whatever the user
    // of the machine has set up.
    const auto config = work_ / "config";
    std::filesystem::create_directories(config);
    const int log = OpenForOutput(work_ / "openbox.log");
    window_manager_ = Spawn(
        {"openbox", "--sm-disable"},
        Environment(display_, {"XDG_CONFIG_HOME=" + config.string(), "HOME=" + work_.string()}),
        work_, {-1, log, -1});
    close(log);
    // openbox names its check window on the root window before it has
    // finished starting, and a window mapped in that gap can stay unmanaged
    // for good (never framed, never shown). The last step of its start sends
    // the input focus to that check window: from then on it manages windows.
    const auto deadline = Clock::now() + 10s;
    for (;;) {
        bool failed = false;
        // Before the property exists the answer has no "window id # " in it, and the loop just
        // asks again.
        const std::string check =
            Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 10s, &failed);
        const auto id = check.find("window id # ");
        if (!failed && id != std::string::npos) {
            const unsigned long check_window =
                std::strtoul(check.c_str() + id + std::string("window id # ").size(), nullptr, 16);
            bool no_focus = false;
            const std::string focus = Tool({"xdotool", "getwindowfocus", "-f"}, 10s, &no_focus);
            // The two tools write the same id differently, 0x200001 and 2097153, so they are
            // compared as numbers. Zero is what an unreadable id parses to and is ruled out, or
            // two failed parses would count as a match.
            if (!no_focus && check_window != 0 &&
                std::strtoul(focus.c_str(), nullptr, 10) == check_window) {
                return;
            }
        }
        if (const std::optional<int> status = WaitFor(window_manager_, 0ms)) {
            // The process has just been reaped, so its number may be given to another one. The
            // destructor must not signal it.
            window_manager_ = -1;
            Fail("openbox ended at start with status " + std::to_string(*status) + ": " +
                 ReadFile(work_ / "openbox.log"));
        }
        if (Clock::now() >= deadline) Fail("openbox did not start");
        std::this_thread::sleep_for(20ms);
    }
}

void XvfbSession::WaitUntilNoWindow() {
    // After KillServer there is no display left to ask, and no window on it.
    if (server_ <= 0) return;
    // The server drops an ended program's window only once it has seen the
    // connection close, which may come after the program is reaped.
    const auto deadline = Clock::now() + 10s;
    for (;;) {
        bool none = false;  // xdotool fails when it finds no window
        Tool({"xdotool", "search", "--classname", "^icondeck"}, 10s, &none);
        if (none) return;
        if (Clock::now() >= deadline) Fail("the window of an ended program is still there");
        std::this_thread::sleep_for(20ms);
    }
}

std::string XvfbSession::FindWindow(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        bool failed = false;  // xdotool fails while there is no such window
        // The window of this session's program, by the process id it carries
        // (the command execs the browser, so the id is the one started):
        // window ids are handed out again, and one of an ended program can
        // still be there under the same class.
        std::vector<std::string> search{"xdotool", "search", "--classname", "^icondeck"};
        // --all makes xdotool require both the process id and the class; by default, either one
        // would be enough.
        if (program_ > 0) {
            search = {"xdotool",     "search",   "--all", "--pid", std::to_string(program_),
                      "--classname", "^icondeck"};
        }
        const std::string found = Tool(search, 10s, &failed);
        // Several windows can match, one id to a line; the first is taken and cached for the other
        // methods.
        window_ = found.substr(0, found.find('\n'));
        if (!failed && !window_.empty()) return window_;
        // A program that has already ended will never show a window, so this fails at once, with
        // its error output, instead of using up the timeout.
        if (program_ > 0) {
            if (const std::optional<int> status = Wait(0ms)) {
                Fail("the program ended with status " + std::to_string(*status) +
                     " before showing its window: " + Errors());
            }
        }
        if (Clock::now() >= deadline) Fail("no icondeck window");
        std::this_thread::sleep_for(20ms);
    }
}

// Returns the id in the tool's hexadecimal form, or an empty string when no such window shows up
// in time. The cached window is neither used nor changed.
std::string XvfbSession::WindowNamed(const std::string& title, std::chrono::milliseconds timeout) {
    // xwininfo names every window by its title, whatever type the title's
    // property has (SDL's message windows give WM_NAME as "UTF-8", which
    // xdotool's search cannot read).
    const std::string quoted = " \"" + title + "\":";
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string tree = Tool({"xwininfo", "-root", "-tree"}, 10s);
        const std::size_t at = tree.find(quoted);
        if (at != std::string::npos) {
            // Goes back to the start of the line; on the first line rfind gives npos, and adding 1
            // turns that into 0. From `     0x200002 "icondeck": ...` the text between the
            // indentation and the blank before the quote is left, "0x200002".
            const std::size_t line = tree.rfind('\n', at) + 1;
            const std::size_t id = tree.find_first_not_of(' ', line);
            return tree.substr(id, at - id);
        }
        if (Clock::now() >= deadline) return "";
        std::this_thread::sleep_for(20ms);
    }
}

bool XvfbSession::SendKeys(const std::vector<std::string>& keys) {
    if (window_.empty()) FindWindow();
    return SendKeysTo(window_, keys);
}

// False means that xdotool failed, which can be the expected result when one of the keys closes
// the window. The keys are pressed in the order given.
bool XvfbSession::SendKeysTo(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--window", window};
    argv.insert(argv.end(), keys.begin(), keys.end());
    bool failed = false;
    Tool(argv, 10s, &failed);
    if (failed) {
        // To the window with the input focus, xdotool types through XTEST,
        // as a keyboard would; when a key press ends the program, xdotool
        // fails on the gone window before it has released that key. The
        // server would then hold the key down and auto-repeat it to the next
        // window that takes the focus (the next program's). Released here;
        // releasing a key that is up does nothing. With no server left
        // (killed by the test), no key is held either.
        std::vector<std::string> release{"xdotool", "keyup"};
        release.insert(release.end(), keys.begin(), keys.end());
        // Passed only so that a failure does not throw; its value is not needed.
        bool no_server = false;
        Tool(release, 10s, &no_server);
    }
    return !failed;
}

// x and y count from the window's upper left corner. Moving and clicking are one command, so
// nothing else this session sends can come between them.
bool XvfbSession::MouseButton(int button, int x, int y) {
    if (window_.empty()) FindWindow();
    bool failed = false;
    Tool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y),
          "click", std::to_string(button)},
         10s, &failed);
    return !failed;
}

std::optional<int> XvfbSession::SendKeyUntilEnd(const std::string& key,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Asked before the first press, so a program that has already ended gets no key and its status
    // is returned.
    std::optional<int> status = Wait(0ms);
    while (!status && Clock::now() < deadline) {
        SendKeys({key});  // fails when the window goes before the key is done
        // Leaves the program half a second to react before the key is sent again, so the last
        // round may run past the timeout by about that much.
        status = Wait(500ms);
    }
    return status;
}

void XvfbSession::ResizeWindow(int width, int height) {
    if (window_.empty()) FindWindow();
    // From the corner of the screen, a window no larger than the screen lies wholly on it. --sync
    // waits until the change has happened, so a screenshot taken next does not show the old
    // geometry.
    Tool({"xdotool", "windowmove", "--sync", window_, "0", "0"}, 10s);
    Tool(
        {"xdotool", "windowsize", "--sync", window_, std::to_string(width), std::to_string(height)},
        10s);
}

void XvfbSession::PressCloseButton() {
    // The request a window manager sends for its close button: the program is asked to close and
    // may answer in its own way, unlike with KillWindow.
    SendClientMessage("WM_PROTOCOLS", {"WM_DELETE_WINDOW"});
}

// An entry that starts with a digit is sent as a number, anything else as the atom of that name.
// Up to five data entries are used; those not given stay 0. The empty event mask makes the server
// deliver the message to the client that created the window.
void XvfbSession::SendClientMessage(const std::string& type, const std::vector<std::string>& data) {
    if (window_.empty()) FindWindow();
    static constexpr const char* kScript = R"(
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                ("format", c_int), ("l", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [c_void_p]
x.XCloseDisplay.argtypes = [c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
def value(text):
    return int(text, 0) if text[0].isdigit() else x.XInternAtom(d, text.encode(), 0)
window = int(sys.argv[1])
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = window
e.xclient.message_type = value(sys.argv[2])
e.xclient.format = 32
for i, text in enumerate(sys.argv[3:8]):
    e.xclient.l[i] = value(text)
if not x.XSendEvent(d, window, 0, 0, ctypes.byref(e)):
    sys.exit(1)
x.XFlush(d)
x.XCloseDisplay(d)
)";
    // Under -c, Python's own argv[0] is "-c", so the window is argv[1], the type argv[2] and the
    // data starts at argv[3].
    std::vector<std::string> argv{"python3", "-c", kScript, window_, type};
    argv.insert(argv.end(), data.begin(), data.end());
    Tool(argv, 10s);
}

void XvfbSession::OpenAndCloseAnotherWindow() {
    // A client of its own maps a window, gives it the input focus with no
    // window to go back to (as SDL's windows take it), and closes.
    static constexpr const char* kScript = R"(
import ctypes, sys, time
from ctypes import c_int, c_uint, c_ulong, c_void_p, c_char_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XDefaultRootWindow.restype = c_ulong
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XCreateSimpleWindow.restype = c_ulong
x.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint, c_uint,
                                  c_ulong, c_ulong]
x.XMapRaised.argtypes = [c_void_p, c_ulong]
x.XSetInputFocus.argtypes = [c_void_p, c_ulong, c_int, c_ulong]
x.XSync.argtypes = [c_void_p, c_int]
x.XDestroyWindow.argtypes = [c_void_p, c_ulong]
x.XCloseDisplay.argtypes = [c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 10, 10, 100, 100, 0, 0, 0)
x.XMapRaised(d, w)
x.XSync(d, 0)
time.sleep(0.2)
x.XSetInputFocus(d, w, 0, 0)  # RevertToNone, CurrentTime
x.XSync(d, 0)
time.sleep(0.2)
x.XDestroyWindow(d, w)
x.XSync(d, 0)
x.XCloseDisplay(d)
)";
    // Returns only after the script has destroyed its window, so the caller sees the state that
    // follows. The focus then goes to no window, unless someone else takes it.
    Tool({"python3", "-c", kScript}, 10s);
}

// Names no window, so the keys go wherever the input focus is, as from a real keyboard. The
// program's window is not looked up.
bool XvfbSession::TypeKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    bool failed = false;
    Tool(argv, 10s, &failed);
    return !failed;
}

// Coordinates of the screen here, not of the window as in MouseButton.
void XvfbSession::MovePointer(int x, int y) {
    Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, 10s);
}

// The tool's failure is itself the answer: xdotool cannot name a focused window when there is
// none.
bool XvfbSession::KeyboardHasNoWindow() {
    bool failed = false;
    Tool({"xdotool", "getwindowfocus"}, 10s, &failed);
    return failed;
}

void XvfbSession::KillWindow() {
    if (window_.empty()) FindWindow();
    // Cuts the X connection of the client that owns the window, so the program loses its display
    // and not just this one window.
    Tool({"xdotool", "windowkill", window_}, 10s);
}

void XvfbSession::KillServer() {
    if (server_ > 0) {
        kill(server_, SIGKILL);
        WaitFor(server_, 2s);
    }
    // Marks the server as gone, so that the destructor does not signal its old process id.
    server_ = -1;
}

void XvfbSession::HoldKey(const std::string& key, std::chrono::milliseconds duration) {
    if (window_.empty()) FindWindow();
    Tool({"xdotool", "keydown", "--window", window_, key}, 10s);
    std::this_thread::sleep_for(duration);
    Tool({"xdotool", "keyup", "--window", window_, key}, 10s);
}

// Presses Return in a window titled exactly "icondeck" and tells whether the key could be sent. It
// gives up when the time is over or the program has ended, since then no message can appear.
bool XvfbSession::CloseMessageWindow(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // One line per top-level window: `     0x200002 "icondeck": ()  656x153+312+290 ...`.
    const std::regex message_window(R"(^\s*(0x[0-9a-f]+) "icondeck": )");
    while (Clock::now() < deadline) {
        bool failed = false;
        // A listing that fails reads as one without a match, and is tried again on the next round.
        std::istringstream lines(Tool({"xwininfo", "-root", "-children"}, 10s, &failed));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, message_window)) continue;
            return SendKeysTo(m[1].str(), {"Return"});
        }
        if (Wait(0ms)) return false;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string XvfbSession::WindowTitle() {
    if (window_.empty()) FindWindow();
    std::string title = Tool({"xdotool", "getwindowname", window_}, 10s);
    // Takes off the line end the tool adds, so that the title can be compared directly.
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

// An empty result means that the window does not have the property, which is not an error here.
std::vector<std::uint32_t> XvfbSession::CardinalProperty(const std::string& name) {
    if (window_.empty()) FindWindow();
    // "NAME=1, 2, 3" in decimal, or "NAME:  not found."
    const std::string text =
        Tool({"xprop", "-id", window_, "-notype", "-f", name, "32c", "=$0+\n", name}, 10s);
    std::vector<std::uint32_t> values;
    const auto equals = text.find('=');
    // The name must stand at the very start with '=' right behind it, which sorts out the "not
    // found" answer.
    if (text.compare(0, name.size(), name) != 0 || equals != name.size()) return values;
    const char* p = text.c_str() + equals + 1;
    for (;;) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        // strtoul leaves `end` at its start when no digits follow. For "=1, 2, 3" and a line end,
        // the loop takes 1, 2 and 3, then finds only the line end and stops.
        if (end == p) break;
        values.push_back(static_cast<std::uint32_t>(value));
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return values;
}

WindowPlacement XvfbSession::Placement() {
    if (window_.empty()) FindWindow();
    const std::string info = Tool({"xwininfo", "-id", window_}, 10s);
    // Takes the first place where the label occurs. Case matters: "Width:" does not match the
    // "Border width:" line. atoi skips the blanks before the number.
    const auto number = [&info](const std::string& label) {
        const auto at = info.find(label);
        if (at == std::string::npos) Fail("xwininfo gave no " + label);
        return std::atoi(info.c_str() + at + label.size());
    };
    WindowPlacement placement;
    placement.x = number("Absolute upper-left X:");
    placement.y = number("Absolute upper-left Y:");
    placement.width = number("Width:");
    placement.height = number("Height:");
    const std::vector<std::uint32_t> frame = CardinalProperty("_NET_FRAME_EXTENTS");
    // The property lists left, right, top, bottom, in that order. Without a window manager it is
    // usually absent, and the frame fields keep their defaults.
    if (frame.size() == 4) {
        placement.frame_left = static_cast<int>(frame[0]);
        placement.frame_right = static_cast<int>(frame[1]);
        placement.frame_top = static_cast<int>(frame[2]);
        placement.frame_bottom = static_cast<int>(frame[3]);
    }
    return placement;
}

// The strict form: throws unless the window shows the picture enlarged by a whole number, in
// palette colours, with black around it.
WindowPicture XvfbSession::Screenshot() {
    if (window_.empty()) FindWindow();
    const std::string dump = Tool({"xwd", "-silent", "-id", window_}, 10s);
    return DecodeWindowDump(std::vector<std::uint8_t>(dump.begin(), dump.end()));
}

// The same dump without those checks, for windows whose picture is smoothly scaled or has other
// colours.
WindowPixels XvfbSession::RawScreenshot() {
    if (window_.empty()) FindWindow();
    const std::string dump = Tool({"xwd", "-silent", "-id", window_}, 10s);
    return DecodeWindowPixels(std::vector<std::uint8_t>(dump.begin(), dump.end()));
}

// A process can be reaped only once, so the status is kept, and later calls return it again
// without waiting. Before any program has ended the result is empty.
std::optional<int> XvfbSession::Wait(std::chrono::milliseconds timeout) {
    if (program_ <= 0) return exit_status_;
    exit_status_ = WaitFor(program_, timeout);
    if (exit_status_) {
        // The system may now reuse the process id and the server the window id, so neither may be
        // kept.
        program_ = -1;
        window_.clear();
    }
    return exit_status_;
}

// Can be called while the program runs and then gives what it has written so far. The file lasts
// until the next Start empties it.
std::string XvfbSession::Output() const {
    return ReadFile(work_ / "program.out");
}

std::string XvfbSession::Errors() const {
    return ReadFile(work_ / "program.err");
}

WindowPixels DecodeWindowPixels(const std::vector<std::uint8_t>& xwd) {
    // The fixed header is 25 numbers of four bytes, so at least 100 bytes must be there before any
    // field is read.
    constexpr std::size_t kHeaderFields = 25;
    if (xwd.size() < kHeaderFields * 4) Fail("short window dump");
    const auto field = [&xwd](int i) { return Card32(xwd, static_cast<std::size_t>(i) * 4); };
    const std::uint32_t header_size = field(0);
    const std::uint32_t version = field(1);
    const std::uint32_t format = field(2);
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const std::uint32_t byte_order = field(7);
    const std::uint32_t bits_per_pixel = field(11);
    const std::uint32_t bytes_per_line = field(12);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::uint32_t colour_count = field(19);
    constexpr std::uint32_t kZPixmap = 2;
    // Only packed pixels of three or four bytes are handled; the reader below depends on whole
    // bytes per pixel.
    if (version != 7 || format != kZPixmap || (bits_per_pixel != 32 && bits_per_pixel != 24)) {
        Fail("unsupported window dump");
    }
    // The pixels follow the header, whose stated size includes the window's name, and a colour
    // table of 12 bytes an entry. A header of 107 bytes with 256 colours puts them at 107 + 3072 =
    // 3179.
    const std::size_t data = std::size_t{header_size} + std::size_t{colour_count} * 12;
    // The one check that covers all the pixel reads below, which index without looking again.
    if (data + std::size_t{bytes_per_line} * height > xwd.size()) Fail("truncated window dump");
    const std::size_t pixel_bytes = bits_per_pixel / 8;
    const auto rgb = [&](int x, int y) {
        // Rows are stepped by the dump's own line length, since a line may be padded beyond its
        // last pixel.
        const std::uint8_t* p = &xwd[data + std::size_t{bytes_per_line} * y + pixel_bytes * x];
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < pixel_bytes; ++i) {
            // With the least significant byte first, 33 22 11 00 gives 0x00112233; otherwise the
            // first byte gets the highest shift.
            const std::size_t shift = byte_order == 0 ? i : pixel_bytes - 1 - i;  // LSBFirst
            v |= std::uint32_t{p[i]} << (8 * shift);
        }
        return Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
    };

    WindowPixels out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out.pixels.push_back(rgb(x, y));
    }
    return out;
}

// Undoes the window's scaling and proves on the way that it was exact: bars, blocks and colours
// are all checked, and the first mismatch throws with its place or colour where that helps.
WindowPicture DecodeWindowDump(const std::vector<std::uint8_t>& xwd) {
    const WindowPixels dump = DecodeWindowPixels(xwd);
    const int width = dump.width;
    const int height = dump.height;
    const auto rgb = [&dump](int x, int y) { return dump.At(x, y); };

    std::array<std::uint32_t, 16> palette;
    for (int i = 0; i < 16; ++i) {
        // Widens a 6-bit level to 8 bits by repeating its top bits at the bottom, so that both
        // ends are met: 0 stays 0, 42 becomes 168 + 2 = 170 and 63 becomes 252 + 3 = 255.
        const auto level = [](unsigned v) { return (v << 2) | (v >> 4); };
        palette[i] =
            level(kPalette[i].red) << 16 | level(kPalette[i].green) << 8 | level(kPalette[i].blue);
    }

    WindowPicture picture;
    picture.width = kPictureWidth;
    picture.height = kPictureHeight;
    // The largest whole scale that fits both ways. A window of 1300 x 1000 gives min(2, 2) = 2.
    picture.scale = std::min(width / kPictureWidth, height / kPictureHeight);
    if (picture.scale < 1) Fail("window smaller than 640 x 480");
    const int s = picture.scale;
    // The spare room is halved: at 1300 x 1000 and scale 2 the picture starts at (10, 20). When
    // the rest is odd, the extra pixel falls to the right or the bottom.
    const int origin_x = (width - kPictureWidth * s) / 2;
    const int origin_y = (height - kPictureHeight * s) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= origin_x && x < origin_x + kPictureWidth * s &&
                                y >= origin_y && y < origin_y + kPictureHeight * s;
            if (!inside && rgb(x, y) != 0) Fail("bars around the picture are not black");
        }
    }
    picture.pixels.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    for (int py = 0; py < kPictureHeight; ++py) {
        for (int px = 0; px < kPictureWidth; ++px) {
            const int x0 = origin_x + px * s;
            const int y0 = origin_y + py * s;
            // The block's upper left pixel sets the colour that the rest must equal. At scale 2
            // with the origin at 10, picture column 3 covers window columns 16 and 17.
            const std::uint32_t colour = rgb(x0, y0);
            for (int dy = 0; dy < s; ++dy) {
                for (int dx = 0; dx < s; ++dx) {
                    if (rgb(x0 + dx, y0 + dy) != colour) {
                        Fail("picture pixel " + std::to_string(px) + "," + std::to_string(py) +
                             " is not a whole-number scaled block");
                    }
                }
            }
            // The lowest matching index wins, so a colour that stood twice in the palette would be
            // reported as its first entry.
            int index = 0;
            while (index < 16 && palette[index] != colour) ++index;
            if (index == 16) {
                Fail("colour " + std::to_string(colour) + " at " + std::to_string(px) + "," +
                     std::to_string(py) + " is not in the palette");
            }
            picture.pixels[static_cast<std::size_t>(py) * kPictureWidth + px] =
                static_cast<std::uint8_t>(index);
        }
    }
    return picture;
}

}  // namespace icondeck::testing
