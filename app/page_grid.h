// The grid area between the title bar and the footer, where a page's cells
// are painted.
#pragma once

namespace icondeck {

// Fills the grid area in light grey: an empty page.
void ClearGrid();

}  // namespace icondeck
