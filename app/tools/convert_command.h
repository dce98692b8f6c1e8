// icondeck convert [-o OUTDIR] FILE.ICO...: NAME.BAX for each icon, the same
// bytes as the browser's conversion writes for it.
#pragma once

#include <string>

#include "app/tools/subcommand_support.h"

namespace icondeck {

extern const char kConvertHelp[];

// One icon (or .BAX file, as the .BAX view shows it) into NAME.BAX; returns
// the directory written into ("" for the current one). Throws what
// CurrentFailureReason() explains.
std::string ConvertFile(const std::string& path, const subcommand::ToolOptions& options);

}  // namespace icondeck
