// icondeck import [OPTION]... IMAGE...: NAME.ICO, a standard 766-byte
// 32 x 32, 16-colour icon, of each picture.
#pragma once

#include <string>

#include "app/tools/run_outputs.h"

namespace icondeck {

extern const char kImportHelp[];

// One picture ("-": standard input) into the bytes of its icon file.
// Throws what CurrentFailureReason() explains.
subcommand::Output ImportFile(const std::string& path);

}  // namespace icondeck
