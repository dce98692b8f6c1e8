// The image of a grid cell: the 32 x 32 picture of a directory entry, painted
// by the painter of the view that lists it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/browser/browse_mode.h"
#include "sys/dos_files/file_services.h"

namespace icondeck {

// The file number under which the listing holds the directory entry it is
// examining, for its length and, in the icon view, its bitmap.
constexpr FileNumber kEntryFileNumber = 1;

// Opens the listed entry read-only as the entry file. False, with nothing
// opened, when the entry has vanished since the search.
bool OpenEntryFile(std::string_view entry);
// Reads the icon's bitmap from the entry file, which is open on it, and
// paints it with its top-left pixel at (x, y). Bytes a short file lacks
// count as zero.
void PaintIcoCell(std::int16_t x, std::int16_t y);
// Paints the entry's image with its top-left pixel at (x, y): an icon from
// the entry file, which is open on it, or a .BAX file loaded by name.
void PaintCellImage(BrowseMode view, std::int16_t x, std::int16_t y, std::string_view entry);
// Paints the image of a listed entry afresh from its file: opens the entry
// file when the view reads from it, paints, closes it again.
void RepaintCellImage(BrowseMode view, std::int16_t x, std::int16_t y, std::string_view entry);
// The directory entry of a base name in a view: NAME.ICO or NAME.BAX.
std::string EntryName(BrowseMode view, std::string_view base_name);

}  // namespace icondeck
