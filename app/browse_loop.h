// The browse loop: one listing walks the directory search for one pattern,
// admits files by length, and paints them 80 to a page into the grid.
#pragma once

#include <cstdint>

#include "app/browser_state.h"

namespace icondeck {

// How a page ended: full (80 cells) or with the directory exhausted.
enum class PageEnd { Full, Exhausted };

constexpr int kCellsPerPage = 80;
constexpr int kCellsPerRow = 10;

// Whether a cell admits a file of that length: an icon with one 32 x 32,
// 16-colour image, or a .BAX memory image. Other files are passed over.
bool AdmittedLength(std::int32_t length);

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
