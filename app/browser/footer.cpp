/*
 * Paints the footer band with its key hints, in the variant that fits the state of the listing.
 * DrawFooter lays down the blue fill first and puts edges, texts and the arrow over it, so the
 * order of the calls decides what stays visible. Small wrappers unpack the boxes and places of the
 * screen layout for the drawing calls.
 */
#include "app/browser/footer.h"

#include <string_view>

#include "app/browser/screen_layout.h"
#include "app/browser/text_attributes.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"

namespace icondeck {

namespace {

void Fill(const PixelBox& box, DrawColour colour) {
    FillBox(box.x1, box.y1, box.x2, box.y2, colour);
}

void Outline(const PixelBox& box, DrawColour colour) {
    DrawBox(box.x1, box.y1, box.x2, box.y2, colour);
}

void Print(const TextPlace& at, std::string_view text, TextAttr attr) {
    PrintText(at.row, at.column, text, attr);
}

}  // namespace

void DrawFooter(bool end_of_list, BrowseMode mode) {
    Fill(kFooterFill, kBlue);
    Print(kPromptPlace, "Press ESC to quit", kFooterWhiteOnBlue);
    Outline(kFooterOuterEdge, kGreen);
    Outline(kFooterInnerEdge, kGreen);
    Print(kFooterUpperIndentedPlace, "    PAGE DOWN", kFooterWhiteOnBlue);
    Print(kConvertKeyPlace, "Make BSAVE (.BAX) file, Press B", kFooterWhiteOnBlue);
    // The end of the list outranks the mode, so a finished .BAX listing gets the view box as well.
    if (end_of_list) {
        Fill(kViewBoxFill, kBlack);
        Outline(kViewBoxEdge, kWhite);
        Print(kFooterLowerPlace, " Re-start search", kFooterWhiteOnBlue);
        Print(kViewBoxUpperPlace, "View conversions", kFooterBoxWhiteOnBlack);
        Print(kViewBoxLowerPlace, "to .BAX, Press X", kFooterBoxWhiteOnBlack);
    } else if (mode == BrowseMode::Bax) {
        Print(kFooterLowerPlace, " For more BSAVEs", kFooterWhiteOnBlue);
    } else {
        // The three lower texts are each 16 characters long, leading spaces included, so they take
        // up the same columns.
        Print(kFooterLowerPlace, "  For more ICOns", kFooterWhiteOnBlue);
    }
    // The down arrow right of "PAGE DOWN": nine lines narrowing by 4 pixels.
    for (int i = 0; i <= 8; ++i) {
        // The first line runs from x 590 to 625 at y 436, the last from 606 to 609 at y 452.
        DrawLine(static_cast<std::int16_t>(590 + 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 static_cast<std::int16_t>(625 - 2 * i), static_cast<std::int16_t>(436 + 2 * i),
                 kLightCyan);
    }
}

}  // namespace icondeck
