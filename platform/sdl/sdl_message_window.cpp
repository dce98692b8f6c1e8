// A message window of its own: SDL's, which runs its own event loop until its
// button (or ENTER or ESC) closes it.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

void ShowMessageWindow(std::string_view title, std::string_view text) {
    if (sdl::DisplayLost()) return;
    const std::string title_text(title);
    const std::string body(text);
    // Over the browser's window when it has one; before it has one (a
    // command line refused at the start), SDL opens the display connection
    // it needs itself, and without a display the call fails at once. A
    // window that cannot be shown leaves the program as it was.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title_text.c_str(), body.c_str(),
                             sdl::Window());
}

}  // namespace icondeck::platform
