// icondeck import [-o OUTDIR] [--force] IMAGE...: NAME.ICO, a standard
// 766-byte 32 x 32, 16-colour icon, of each picture.
#pragma once

#include <string>

#include "app/tools/subcommand_support.h"

namespace icondeck {

extern const char kImportHelp[];

// One picture into NAME.ICO; returns the directory written into ("" for the
// current one). Throws what CurrentFailureReason() explains.
std::string ImportFile(const std::string& path, const subcommand::ToolOptions& options);

}  // namespace icondeck
