// icondeck import [OPTION]... IMAGE...: NAME.ICO, a standard 766-byte
// 32 x 32, 16-colour icon, of each picture.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/tools/run_outputs.h"

namespace icondeck {

extern const char kImportHelp[];

// Imports every picture of a batch: read, decoded and reduced by the
// workers, named and written here in the order given, each failure
// reported on its turn. Sources whose outputs are kept (-n, -u) are not
// read. Counts those that failed into failed; throws BrokenPipe when the
// reader of -v's list has gone.
void ImportPictures(subcommand::FileOperands files, const subcommand::ToolOptions& options,
                    subcommand::RunOutputs& outputs, subcommand::ProgressLine& progress,
                    std::size_t& failed);

}  // namespace icondeck
