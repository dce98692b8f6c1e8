// The floor of any SDL2 program's start: it maps one window of the size the
// browser takes (the largest 4:3 size on the display, at least 640 x 480),
// paints it once through the window surface and waits for the window to be
// closed. startup_measure times it beside the browser.
#include <SDL.h>

#include <algorithm>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 4:3 in steps of 4 x 3 pixels.
constexpr int kAspectW = 4;
constexpr int kAspectH = 3;

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
    // The plain window surface, as the browser draws into it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int width = kWidth;
    int height = kHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int step = std::min(usable.w / kAspectW, usable.h / kAspectH);
        width = std::max(kWidth, step * kAspectW);
        height = std::max(kHeight, step * kAspectH);
    }
    SDL_Window* window = SDL_CreateWindow("startup floor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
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
