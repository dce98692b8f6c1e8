// The title bar. The logo is a table of one-pixel segments; each letter's
// strokes are laid down as pairs of adjacent parallel segments so the bodies
// read as two pixels thick at 640 x 480.
#include "app/browser/title_bar.h"

#include <cstddef>

#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"

namespace icondeck {

namespace {

// Letter shapes in a 15 x 12 pixel box: x 0..14, y 0..11.
struct LetterStroke {
    // Relative to the letter's top left corner; BuildLogo adds the place on the screen.
    std::int8_t x1, y1, x2, y2;
};

constexpr LetterStroke kV[] = {
    {0, 0, 6, 11},
    {1, 0, 7, 11},
    {14, 0, 8, 11},
    {13, 0, 7, 11},
};
// The outermost line on each side is two pixels shorter than the one inside it, which rounds the
// corners.
constexpr LetterStroke kO[] = {
    {3, 0, 11, 0}, {2, 1, 12, 1}, {3, 11, 11, 11}, {2, 10, 12, 10},
    {0, 3, 0, 8},  {1, 2, 1, 9},  {14, 3, 14, 8},  {13, 2, 13, 9},
};
constexpr LetterStroke kR[] = {
    {0, 0, 0, 11},  {1, 0, 1, 11}, {2, 0, 11, 0}, {2, 1, 12, 1},  {13, 2, 13, 5},
    {14, 3, 14, 4}, {2, 6, 12, 6}, {2, 5, 11, 5}, {6, 7, 13, 11}, {7, 7, 14, 11},
};
constexpr LetterStroke kL[] = {
    {0, 0, 0, 11},
    {1, 0, 1, 11},
    {2, 10, 13, 10},
    {2, 11, 14, 11},
};
constexpr LetterStroke kA[] = {
    {6, 0, 0, 11}, {7, 0, 1, 11}, {7, 0, 13, 11}, {8, 0, 14, 11}, {3, 6, 11, 6}, {3, 7, 11, 7},
};
constexpr LetterStroke kN[] = {
    {0, 0, 0, 11}, {1, 0, 1, 11}, {13, 0, 13, 11}, {14, 0, 14, 11}, {2, 0, 12, 10}, {2, 1, 12, 11},
};
constexpr LetterStroke kE[] = {
    {0, 0, 0, 11}, {1, 0, 1, 11}, {2, 0, 14, 0},   {2, 1, 14, 1},
    {2, 5, 10, 5}, {2, 6, 10, 6}, {2, 10, 14, 10}, {2, 11, 14, 11},
};

struct LetterShape {
    // Points into one of the constant tables above; the count travels with it because letters have
    // from 4 to 10 strokes.
    const LetterStroke* strokes;
    std::size_t count;
};

// Takes the count from the array's type, so a letter's table and its count cannot disagree.
template <std::size_t N>
constexpr LetterShape Shape(const LetterStroke (&strokes)[N]) {
    return {strokes, N};
}

constexpr LetterShape kWord[] = {Shape(kV), Shape(kO), Shape(kR), Shape(kL),
                                 Shape(kA), Shape(kN), Shape(kE)};

// Letter i starts at x 4 + 19 * i: the seventh starts at 118 and its box ends at 132.
constexpr int kLogoLeft = 4;
constexpr int kLogoTop = 2;
constexpr int kLetterPitch = 19;  // 15 pixels of letter, 4 of gap

// Flattens the letters into one table of screen coordinates. The index n runs on from letter to
// letter, while left moves one pitch per letter.
constexpr std::array<LogoStroke, kLogoStrokeCount> BuildLogo() {
    std::array<LogoStroke, kLogoStrokeCount> table{};
    std::size_t n = 0;
    int left = kLogoLeft;
    for (const LetterShape& letter : kWord) {
        for (std::size_t i = 0; i < letter.count; ++i) {
            const LetterStroke& s = letter.strokes[i];
            // In the last letter, with left at 118, the stroke {2, 0, 14, 0} becomes {120, 2, 132,
            // 2}.
            table[n++] = {
                static_cast<std::int16_t>(left + s.x1), static_cast<std::int16_t>(kLogoTop + s.y1),
                static_cast<std::int16_t>(left + s.x2), static_cast<std::int16_t>(kLogoTop + s.y2)};
        }
        left += kLetterPitch;
    }
    return table;
}

constexpr std::size_t StrokeCount() {
    std::size_t n = 0;
    for (const LetterShape& letter : kWord) n += letter.count;
    return n;
}
// The sum is 4 + 8 + 10 + 4 + 6 + 6 + 8 = 46. With a smaller constant BuildLogo would write past
// its table; with a larger one the unused entries would stay zero and be drawn at the screen's
// corner.
static_assert(StrokeCount() == kLogoStrokeCount,
              "LogoStrokes must hold exactly the word's strokes");

}  // namespace

const std::array<LogoStroke, kLogoStrokeCount> LogoStrokes = BuildLogo();

void DrawTitleBar() {
    // Painted back to front: the fill has to come before the outline and the logo, or it would
    // cover them.
    FillBox(0, 0, 639, 14, kBlue);
    DrawBox(0, 0, 639, 15, kLightGreen);
    for (const LogoStroke& s : LogoStrokes) DrawLine(s.x1, s.y1, s.x2, s.y2, kWhite);
    PrintTextOver(1, 75, " 1a ", kWhite);
}

}  // namespace icondeck
