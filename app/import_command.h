// icondeck import [-o OUTDIR] [--force] IMAGE...: NAME.ICO, a standard
// 766-byte 32 x 32, 16-colour icon, of each picture.
#pragma once

namespace icondeck {

// argv[0] is "import". Exit status: 0 all written, 1 any failed, 2 usage.
int ImportCommand(int argc, char** argv);

}  // namespace icondeck
