// The mode switches. The graphics mode is a fresh planar screen shown in the
// platform's window; the text mode is the terminal, with the window gone.
#include "sys/display_mode.h"

#include "gfx/palette.h"
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/platform.h"

namespace icondeck {

namespace {

bool graphics_mode = false;

}  // namespace

void SetGraphicsMode(const Where& where) {
    Screen().Reset();
    if (!platform::OpenWindow()) throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    graphics_mode = true;
}

void SetTextMode() {
    platform::CloseWindow();
    graphics_mode = false;
}

void ClearScreen() {
    if (!graphics_mode) return;
    FillBox(0, 0, PlanarScreen::kWidth - 1, PlanarScreen::kHeight - 1, kBlack);
}

bool InGraphicsMode() {
    return graphics_mode;
}

}  // namespace icondeck
