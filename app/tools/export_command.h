// icondeck export [OPTION]... FILE...: NAME.png of each .ICO or .BAX file
// as the deck shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/input_names.h"
#include "app/tools/run_outputs.h"
#include "app/tools/tool_cell.h"

namespace icondeck {

extern const char kExportHelp[];

// One file ("-": standard input, an icon or a .BAX file by its length)
// into the bytes of its PNG, each pixel scale x scale. Throws what
// CurrentFailureReason() explains.
subcommand::Output ExportFile(const std::string& path, int scale, subcommand::InputNames& names);

// A cell's picture as a 16-colour palette PNG in the
// display's colours, each pixel enlarged to scale x scale.
std::vector<std::uint8_t> PaintedPng(const subcommand::CellPicture& picture, int scale);

}  // namespace icondeck
