// The event pump: SDL's events become key reports, window state and quit
// requests. It runs whenever the program waits or looks at the keyboard.
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            TakeFocusIfUnmanaged();
            HandleKeyDown(event.key);
            break;
        case SDL_TEXTINPUT:
            HandleTextInput(event.text);
            break;
        case SDL_MOUSEWHEEL:
            HandleMouseWheel(event.wheel);
            break;
        case SDL_MOUSEBUTTONDOWN:
            TakeFocusIfUnmanaged();
            HandleMouseButton(event.button);
            break;
        case SDL_MOUSEMOTION:
            // The pointer was over the window already when the keyboard
            // went elsewhere: no entering tells of it.
            TakeFocusIfUnmanaged();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_SYSWMEVENT:
            HandleWindowSystemEvent();
            break;
        case SDL_QUIT:
            RequestQuit(0);
            break;
        case SDL_USEREVENT:
            // The signal watcher's wake-up: its request is already recorded.
            break;
        default:
            break;
    }
}

namespace {

// Asking the X server for events costs a few system calls; a key loop asks
// several times per wake-up. Within this span of the last time, what SDL
// already holds is taken without asking again. Every wait asks anew.
constexpr std::int64_t kPumpSpanNs = 2'000'000;
std::int64_t last_pump_ns = 0;

bool TakeInPumped() {
    bool any = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        HandleEvent(event);
        any = true;
    }
    return any;
}

}  // namespace

void NoteEventsPumped() {
    last_pump_ns = NowNs();
}

bool TakeInEvents() {
    if (Window() == nullptr || DisplayLost()) return false;
    const std::int64_t now = NowNs();
    if (now - last_pump_ns >= kPumpSpanNs) {
        SDL_PumpEvents();
        last_pump_ns = now;
    }
    return TakeInPumped();
}

bool PumpAndTakeInEvents() {
    if (Window() == nullptr || DisplayLost()) return false;
    SDL_PumpEvents();
    last_pump_ns = NowNs();
    return TakeInPumped();
}

}  // namespace icondeck::platform::sdl
