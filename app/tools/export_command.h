// icondeck export [-o OUTDIR] [--scale N] FILE...: NAME.png of each .ICO or
// .BAX file as the deck shows it.
#pragma once

#include <string>

#include "app/tools/subcommand_support.h"

namespace icondeck {

extern const char kExportHelp[];

// One file into NAME.png; returns the directory written into ("" for the
// current one). Throws what CurrentFailureReason() explains.
std::string ExportFile(const std::string& path, const subcommand::ToolOptions& options);

}  // namespace icondeck
