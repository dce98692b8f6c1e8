// Start-up and the control flow of the browser. Pages and listings follow
// each other in loops, so a long session never deepens the stack.
#include "app/browser/icon_browser.h"

#include "app/browser/browse_loop.h"
#include "app/browser/browser_state.h"
#include "app/browser/key_commands.h"
#include "app/browser/title_bar.h"
#include "sys/display_mode.h"

namespace icondeck {

void IconBrowser() {
    ClearScreen();
    SetGraphicsMode();
    Browser.EndOfList = false;
    DrawTitleBar();
    for (;;) {
        StartListing();
        while (PaintPage() == PageEnd::Full) KeyLoop(Browser.LastKey);
        EndListing();
    }
}

}  // namespace icondeck
