// The one grid cell the command-line tools paint into and capture from: the
// first cell of a page, so a tool sees a file exactly where the browser
// shows the first one.
#pragma once

#include <cstdint>
#include <string>

#include "app/tools/subcommand_support.h"
#include "formats/page_layout.h"

namespace icondeck::subcommand {

constexpr std::int16_t kToolCellX = kFirstCellX;
constexpr std::int16_t kToolCellY = kFirstCellY;

// Whether the file is painted by the .BAX view rather than the icon view.
bool IsBlockFile(const ShownFile& file);

// Admits the file by its length as the browser does (766 or 671 bytes) and
// paints it into the tool cell as its view would: an icon from its bitmap,
// a .BAX file put as a block on the grid's grey. Returns the painted
// block's width and height (32 x 32 for an icon). Run-time errors as the
// browser's; a file of another length is a Refusal.
struct PaintedSize {
    int width;
    int height;
};
// Call from inside the file's directory (DirectoryVisit).
PaintedSize PaintToolCell(const ShownFile& file);

}  // namespace icondeck::subcommand
