// The one grid cell the command-line tools paint into and capture from: the
// first cell of a page, so a tool sees a file exactly where the browser
// shows the first one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/input_bytes.h"
#include "app/tools/input_names.h"
#include "app/tools/run_outputs.h"
#include "formats/page_layout.h"

namespace icondeck::subcommand {

constexpr std::int16_t kToolCellX = kFirstCellX;
constexpr std::int16_t kToolCellY = kFirstCellY;

// The largest file a cell admits, so a tool need read no more of one.
std::size_t LargestAdmitted();

// Whether the file is painted by the .BAX view rather than the icon view.
bool IsBlockFile(const ShownFile& file);

// A tool's input read whole, with the place and name of its output taken
// from the file as the browser shows it. block: whether the .BAX view shows
// it, by its name (standard input: by its length).
struct CellInput {
    InputBytes input;
    bool block = false;
    Output output;
};
CellInput ReadCellInput(const std::string& path, InputNames& names);

// A Refusal unless a cell admits a file of this length, as the browser
// admits files (766 or 671 bytes).
void AdmitLength(std::uintmax_t length);
// The same for an input read (or found too large to read).
void AdmitInput(const InputBytes& input);

// The colours of a cell as the view of its kind shows them, row by row from
// the top. An icon's come straight from its bitmap's nibbles, the colours
// its painter sets; a block's come straight from its planes, the colours its
// put into the tool cell would paint. The planar screen is left alone.
struct CellPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
};
CellPicture ToolCellPicture(std::span<const std::uint8_t> file, bool block);

}  // namespace icondeck::subcommand
