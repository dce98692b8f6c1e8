// Requests to end from outside (the window's close button, SIGINT, SIGTERM,
// SIGHUP) and the end of the process. The signal handler only records the
// signal; the waits look at the record at least every 100 ms.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

namespace {

volatile std::sig_atomic_t arrived_signal = 0;
int window_quit_status = -1;
bool handlers_installed = false;

extern "C" void OnEndSignal(int number) {
    if (arrived_signal == 0) arrived_signal = number;
}

}  // namespace

bool PromptAllowed() {
    return WindowIsOpen();
}

int QuitRequest() {
    if (arrived_signal != 0) return 128 + arrived_signal;
    return window_quit_status;
}

[[noreturn]] void EndProcess(int status) {
    CloseWindow();
    sdl::CloseAudio();
    SDL_Quit();
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

void InstallSignalHandlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked sleep ends at once
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool SignalArrived() {
    return arrived_signal != 0;
}

void RequestQuit(int status) {
    if (window_quit_status < 0) window_quit_status = status;
}

}  // namespace icondeck::platform::sdl
