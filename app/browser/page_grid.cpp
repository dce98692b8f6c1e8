/*
 * Wipes the page's cells off the screen with one fill.
 */
#include "app/browser/page_grid.h"

#include "gfx/primitives.h"

namespace icondeck {

void ClearGrid() {
    FillBox(kGridLeft, kGridTop, kGridRight, kGridBottom, kGridColour);
}

}  // namespace icondeck
