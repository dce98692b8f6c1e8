// A message window beside the picture's: SDL's own, which runs its own event
// loop until its button (or ENTER or ESC) closes it.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

void ShowMessageWindow(std::string_view title, std::string_view text) {
    SDL_Window* parent = sdl::Window();
    if (parent == nullptr || sdl::DisplayLost()) return;
    const std::string title_text(title);
    const std::string body(text);
    // A window that cannot be shown leaves the program as it was.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title_text.c_str(), body.c_str(), parent);
}

}  // namespace icondeck::platform
