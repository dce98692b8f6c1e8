// icondeck convert [-o OUTDIR] FILE.ICO...: NAME.BAX for each icon, the same
// bytes as the browser's conversion writes for it.
#pragma once

namespace icondeck {

// argv[0] is "convert". Exit status: 0 all written, 1 any failed, 2 usage.
int ConvertCommand(int argc, char** argv);

}  // namespace icondeck
