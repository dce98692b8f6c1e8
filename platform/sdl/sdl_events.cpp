// The event pump: SDL's events become key reports, window state and quit
// requests. It runs whenever the program waits or looks at the keyboard.
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            HandleKeyDown(event.key);
            break;
        case SDL_TEXTINPUT:
            HandleTextInput(event.text);
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_QUIT:
            RequestQuit(0);
            break;
        default:
            break;
    }
}

bool TakeInEvents() {
    if (Window() == nullptr) return false;
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event);
        any = true;
    }
    return any;
}

}  // namespace icondeck::platform::sdl
