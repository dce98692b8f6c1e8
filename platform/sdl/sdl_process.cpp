// Requests to end from outside (the window's close button, SIGINT, SIGTERM,
// SIGHUP, a lost display) and the end of the process.
//
// The three signals are blocked in every thread and taken by one watcher
// thread with sigwait. It records the signal and wakes the main thread's
// wait by pushing an event into SDL's queue (or, without a window, through
// an eventfd), so the waits can block without a timeout and a signal still
// ends them at once. A signal handler could not do that: pushing an event is
// not safe from a handler.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

// The leak check of a sanitizer build; absent from any other build.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace icondeck::platform {

namespace {

constexpr int kLastStandardStream = 2;

// 128 + the signal, or the hang-up status for a lost display; -1 for none.
// The first request wins.
std::atomic<int> outside_end_status{-1};
int window_quit_status = -1;
bool display_lost = false;

// Guards the pushing of the wake-up event against SDL's event queue coming
// and going with the window. A plain pthread mutex: it needs no destructor,
// so the watcher may still use it while the process exits.
pthread_mutex_t wake_lock = PTHREAD_MUTEX_INITIALIZER;
bool wake_events = false;
int wake_fd = -1;
bool signals_blocked = false;
bool watch_started = false;

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void* WatchSignals(void*) {
    const sigset_t set = EndSignals();
    for (;;) {
        int number = 0;
        if (sigwait(&set, &number) != 0) continue;
        int expected = -1;
        outside_end_status.compare_exchange_strong(expected, 128 + number);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
        pthread_mutex_lock(&wake_lock);
        if (wake_events) {
            SDL_Event event{};
            event.type = SDL_USEREVENT;
            SDL_PushEvent(&event);
        }
        pthread_mutex_unlock(&wake_lock);
    }
    return nullptr;
}

}  // namespace

bool PromptAllowed() {
    // A lost display takes no key.
    return WindowIsOpen() && !sdl::DisplayLost();
}

int QuitRequest() {
    const int outside = outside_end_status.load();
    if (outside >= 0) return outside;
    return window_quit_status;
}

[[noreturn]] void EndProcess(int status) {
    CloseWindow();
    sdl::CloseAudio();
    // After a lost display SDL's video part would talk to a connection that
    // is gone; the process end takes it down instead.
    if (!display_lost) SDL_Quit();
    std::fflush(nullptr);
    // Everything that must be given back has been: the files are closed, the
    // window is gone, the output is out. What is left is memory, which the
    // end of the process gives back at once; freeing the name map of a large
    // directory piece by piece would hold the end back in proportion to the
    // directory. A sanitizer build still checks for leaks first.
    if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
    std::_Exit(status);
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

void BlockEndSignals() {
    if (signals_blocked) return;
    signals_blocked = true;
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartSignalWatch() {
    if (watch_started) return;
    watch_started = true;
    BlockEndSignals();
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, WatchSignals, nullptr) == 0) {
        pthread_detach(watcher);
    } else {
        // No watcher: the signals end the process as they would by default
        // rather than being held back for ever.
        const sigset_t set = EndSignals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

void AllowWakeEvents(bool allowed) {
    pthread_mutex_lock(&wake_lock);
    wake_events = allowed;
    pthread_mutex_unlock(&wake_lock);
}

int WakeFd() {
    return wake_fd;
}

void RequestQuit(int status) {
    if (window_quit_status < 0) window_quit_status = status;
}

void NoteDisplayLost() {
    if (display_lost) return;
    display_lost = true;
    AllowWakeEvents(false);
    int expected = -1;
    outside_end_status.compare_exchange_strong(expected, kHangUpStatus);
    std::fputs("icondeck: lost the connection to the display\n", stderr);
    std::fflush(stderr);
}

bool DisplayLost() {
    return display_lost;
}

StderrMuted::StderrMuted() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, kLastStandardStream + 1);
    if (saved_ < 0) return;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
        close(saved_);
        saved_ = -1;
    }
    if (null_fd >= 0) close(null_fd);
}

StderrMuted::~StderrMuted() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace icondeck::platform::sdl
