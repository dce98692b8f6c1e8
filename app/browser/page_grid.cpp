#include "app/browser/page_grid.h"

#include "gfx/primitives.h"

namespace icondeck {

namespace {

constexpr std::int16_t kGridLeft = 0;
constexpr std::int16_t kGridTop = 20;
constexpr std::int16_t kGridRight = 639;
constexpr std::int16_t kGridBottom = 416;

}  // namespace

void ClearGrid() {
    FillBox(kGridLeft, kGridTop, kGridRight, kGridBottom, kGridColour);
}

}  // namespace icondeck
