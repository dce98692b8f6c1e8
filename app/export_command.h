// icondeck export [-o OUTDIR] [--scale N] FILE...: NAME.png of each .ICO or
// .BAX file as the deck shows it.
#pragma once

namespace icondeck {

// argv[0] is "export". Exit status: 0 all written, 1 any failed, 2 usage.
int ExportCommand(int argc, char** argv);

}  // namespace icondeck
