// The tools as a module that the icondeck command loads for a subcommand:
// with it come the C++ library, libpng and zlib, which no other run of the
// command loads. Only the entry point is visible.
#include "app/tools/subcommands.h"

extern "C" __attribute__((visibility("default"))) int icondeck_run_subcommand(int argc,
                                                                              char** argv) {
    return icondeck::RunSubcommand(argc, argv);
}
