// icondeck export [-o OUTDIR] [--scale N] FILE...: NAME.png of each .ICO or
// .BAX file as the deck shows it.
#pragma once

#include <string>

#include "app/subcommand_support.h"

namespace icondeck {

extern const char kExportHelp[];

// One file into NAME.png. Throws what CurrentFailureReason() explains.
void ExportFile(const std::string& path, const subcommand::ToolOptions& options);

}  // namespace icondeck
