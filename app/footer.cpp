/*
 * Paints the whole footer afresh on each call: the filled background first, then the frames and
 * texts on top of it, so the fill has to stay first. The shared Browser state is only read, to
 * choose the prompt at the lower right.
 */
#include "app/footer.h"

#include "app/browser_state.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"

namespace icondeck {

void DrawFooter() {
    FillBox(2, 423, 637, 477, 1);
    PrintText(29, 3, "Press ESC to quit", 0x10F);
    DrawBox(0, 421, 639, 479, 2);
    DrawBox(1, 422, 638, 478, 2);
    PrintText(28, 60, "    PAGE DOWN", 0x10F);
    PrintText(28, 3, "Make BSAVE (.BAX) file, Press B", 0x10F);
    // The end of the list is tested before the view, so it hides the "For more" prompt in both
    // views.
    if (Browser.EndOfList) {
        FillBox(320, 426, 460, 466, 0);
        DrawBox(319, 425, 461, 469, 15);
        PrintText(29, 59, " Re-start search", 0x10F);
        PrintText(28, 42, "View conversions", 0x00F);
        PrintText(29, 42, "to .BAX, Press X", 0x00F);
    } else if (Browser.BrowseMode == BrowseMode::Bax) {
        PrintText(29, 59, " For more BSAVEs", 0x10F);
    } else {
        PrintText(29, 59, "  For more ICOns", 0x10F);
    }
    // The down arrow right of "PAGE DOWN": nine lines narrowing by 4 pixels.
    for (int i = 0; i <= 8; ++i) {
        // The first line runs from x = 590 to 625 at y = 436, the last from 606 to 609 at y = 452.
        DrawLine(static_cast<std::int16_t>(590 + 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 static_cast<std::int16_t>(625 - 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 11);
    }
}

}  // namespace icondeck
