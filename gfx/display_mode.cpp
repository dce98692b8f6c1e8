// The mode switches. The graphics mode is a fresh planar screen shown in the
// platform's window; the text mode is the terminal, with the window gone.
#include "gfx/display_mode.h"

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/platform.h"
#include "sys/run_time_error.h"

namespace icondeck {

namespace {

bool graphics_mode = false;

}  // namespace

const PaletteEntry kPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

void SetGraphicsMode(const Where& where) {
    Screen().Reset();
    CharHeight = 16;
    if (!platform::OpenWindow()) throw RunTimeError(5, where);
    graphics_mode = true;
}

void SetTextMode() {
    platform::CloseWindow();
    graphics_mode = false;
}

void ClearScreen() {
    if (!graphics_mode) return;
    FillBox(0, 0, PlanarScreen::kWidth - 1, PlanarScreen::kHeight - 1, 0);
}

bool InGraphicsMode() {
    return graphics_mode;
}

}  // namespace icondeck
