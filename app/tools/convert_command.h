// icondeck convert [OPTION]... FILE.ICO...: NAME.BAX for each icon, the
// same bytes as the browser's conversion writes for it.
#pragma once

#include <string>

#include "app/tools/input_names.h"
#include "app/tools/run_outputs.h"

namespace icondeck {

extern const char kConvertHelp[];

// One icon ("-": standard input) into the bytes of its .BAX file. A .BAX
// file is refused. Throws what CurrentFailureReason() explains.
subcommand::Output ConvertFile(const std::string& path, subcommand::InputNames& names);

}  // namespace icondeck
