// The browse loop: one listing walks the directory search for one pattern,
// admits files by length, and paints them 80 to a page into the grid.
#pragma once

#include <cstdint>

#include "app/browser/browser_state.h"

namespace icondeck {

// How a page ended: full (80 cells) or with the directory exhausted.
enum class PageEnd { Full, Exhausted };

// Chooses the pattern, fetches the first entry, creates the record file
// empty and paints the footer.
void StartListing();
// Clears the grid and paints cells until the page is full or the entries run
// out.
PageEnd PaintPage();
// The end-of-list message, its pause, the end-of-list footer and key wait.
void EndListing();
// Sets BaseName, counts the cell and paints its name and number labels.
void PaintCellLabel(icondeck::BrowseMode mode);

}  // namespace icondeck
