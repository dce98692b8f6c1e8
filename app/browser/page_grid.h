// The grid area between the title bar and the footer, where a page's cells
// are painted.
#pragma once

#include "formats/page_layout.h"

namespace icondeck {

// Fills the grid area in the grid's colour: an empty page.
void ClearGrid();

}  // namespace icondeck
