// The colour pairs of the browser's texts, named by their colours and their
// use on the screen.
#pragma once

#include "gfx/palette.h"
#include "gfx/text_painting.h"

namespace icondeck {

// The footer's texts and the key loop's and the dialog's prompts.
inline constexpr TextAttr kFooterWhiteOnBlue = TextColours(kWhite, kBlue);
// The two lines inside the black box of the end-of-list footer.
inline constexpr TextAttr kFooterBoxWhiteOnBlack = TextColours(kWhite, kBlack);
// The end-of-list message and the conversion's "made" message.
inline constexpr TextAttr kMessageYellowOnBlue = TextColours(kYellow, kBlue);
// Blanks in it wipe the conversion's message off the footer.
inline constexpr TextAttr kWipeBlueOnBlue = TextColours(kBlue, kBlue);
// The name label of an icon cell.
inline constexpr TextAttr kIcoNameBlackOnGrey = TextColours(kBlack, kLightGrey);
// The number label of an icon cell.
inline constexpr TextAttr kIcoNumberDarkGreyOnGrey = TextColours(kDarkGrey, kLightGrey);
// Both labels of a .BAX cell; a converted cell's labels are repainted in it.
inline constexpr TextAttr kBaxLabelBlueOnGrey = TextColours(kBlue, kLightGrey);

}  // namespace icondeck
