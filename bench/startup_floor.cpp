// The floor of any SDL2 program's start: it maps one window of the size the
// browser takes (the largest whole-number scale of 640 x 480 on the
// display), paints it once through the window surface and waits for the
// window to be closed. startup_measure times it beside the browser.
#include <SDL.h>

#include <algorithm>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
    // The plain window surface, as the browser draws into it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
    }
    SDL_Window* window =
        SDL_CreateWindow("startup floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kWidth * scale, kHeight * scale, SDL_WINDOW_SHOWN);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 170));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT) break;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
