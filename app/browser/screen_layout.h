// Where the browser's footer, dialog and labels stand on the screen: the
// coordinates that more than one of its procedures paints or erases at.
#pragma once

#include <cstdint>

namespace icondeck {

struct TextPlace {
    std::int16_t row;
    std::int16_t column;
};

struct PixelBox {
    std::int16_t x1, y1, x2, y2;
};

// The footer's prompt, covered by the key loop's and the dialog's prompts.
inline constexpr TextPlace kPromptPlace{29, 3};
// The footer's box, filled and outlined twice in green.
inline constexpr PixelBox kFooterFill{2, 423, 637, 477};
inline constexpr PixelBox kFooterOuterEdge{0, 421, 639, 479};
inline constexpr PixelBox kFooterInnerEdge{1, 422, 638, 478};
// The footer's key words, which the end of a listing's message overwrites:
// the upper line starts at kFooterUpperPlace or a column later, the lower
// line at kFooterLowerPlace.
inline constexpr TextPlace kFooterUpperPlace{28, 59};
inline constexpr TextPlace kFooterLowerPlace{29, 59};
inline constexpr TextPlace kFooterUpperIndentedPlace{28, 60};
// The B key's words, left of the footer, above the prompt.
inline constexpr TextPlace kConvertKeyPlace{28, 3};
// The X key's box at the end of a listing, its two lines inside it.
inline constexpr PixelBox kViewBoxFill{320, 426, 460, 466};
inline constexpr PixelBox kViewBoxEdge{319, 425, 461, 469};
inline constexpr TextPlace kViewBoxUpperPlace{28, 42};
inline constexpr TextPlace kViewBoxLowerPlace{29, 42};

// The conversion dialog's input box, outline included: drawn by the dialog,
// filled away by the key loop's next pass.
inline constexpr PixelBox kInputBoxArea{270, 438, 316, 469};
// The box's black field, inside the outline: its bevel's light and dark
// lines run along the field's edges, the right edge's two lines just past it.
inline constexpr PixelBox kInputField{kInputBoxArea.x1 + 2, kInputBoxArea.y1 + 2,
                                      kInputBoxArea.x2 - 4, kInputBoxArea.y2 - 1};
// Where the typed cell number is echoed, inside the box.
inline constexpr TextPlace kInputPlace{29, 37};
// The conversion's "made" message.
inline constexpr TextPlace kMadeMessagePlace{29, 12};

// A cell's labels stand around the text column label_col at the cell's
// centre. The name is centred on it; the number's last digit stands three
// columns left of it, whatever the number's length.
constexpr int NameLabelColumn(int label_col, int name_length) {
    return label_col - (name_length + 1) / 2;
}
constexpr int NumberFirstDigitColumn(int label_col, int number) {
    return label_col - 3 - (number >= 10 ? 1 : 0);
}

}  // namespace icondeck
