// The title bar: blue band, green outline, the stroked VORLANE logo and the
// version tag, painted once at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace icondeck {

struct LogoStroke {
    std::int16_t x1, y1, x2, y2;
};

// The logo's one-pixel white segments, drawn in table order. Every end point
// lies within x 4..133, y 2..14.
inline constexpr std::size_t kLogoStrokeCount = 46;
extern const std::array<LogoStroke, kLogoStrokeCount> LogoStrokes;

void DrawTitleBar();

}  // namespace icondeck
