/*
 * Repaints the whole footer band on each call: blue field, prompt, two nested green outlines, then
 * the texts that vary. The end-of-list state takes precedence, so mode is looked at only when
 * end_of_list is false.
 */
#include "app/browser/footer.h"

#include "app/browser/screen_layout.h"
#include "app/browser/text_attributes.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"

namespace icondeck {

void DrawFooter(bool end_of_list, BrowseMode mode) {
    // Covers whatever an earlier call painted inside the outlines; going back from the last page
    // relies on it to remove the black box.
    FillBox(2, 423, 637, 477, kBlue);
    PrintText(kPromptPlace.row, kPromptPlace.column, "Press ESC to quit", kFooterWhiteOnBlue);
    DrawBox(0, 421, 639, 479, kGreen);
    DrawBox(1, 422, 638, 478, kGreen);
    PrintText(28, 60, "    PAGE DOWN", kFooterWhiteOnBlue);
    PrintText(28, 3, "Make BSAVE (.BAX) file, Press B", kFooterWhiteOnBlue);
    if (end_of_list) {
        FillBox(320, 426, 460, 466, kBlack);
        DrawBox(319, 425, 461, 469, kWhite);
        PrintText(29, 59, " Re-start search", kFooterWhiteOnBlue);
        PrintText(28, 42, "View conversions", kFooterBoxWhiteOnBlack);
        PrintText(29, 42, "to .BAX, Press X", kFooterBoxWhiteOnBlack);
    } else if (mode == BrowseMode::Bax) {
        PrintText(29, 59, " For more BSAVEs", kFooterWhiteOnBlue);
    } else {
        PrintText(29, 59, "  For more ICOns", kFooterWhiteOnBlue);
    }
    // The down arrow right of "PAGE DOWN": nine lines narrowing by 4 pixels.
    for (int i = 0; i <= 8; ++i) {
        DrawLine(static_cast<std::int16_t>(590 + 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 static_cast<std::int16_t>(625 - 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 kLightCyan);
    }
}

}  // namespace icondeck
