// The options of the command-line tools, the help lines the batch tools
// share, and the name that stands for a standard stream.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/tools/icon_reduction.h"

// The options that convert, export and import share, as their help lists
// them: string literals, so that each help text is one constant. import
// says what -n and -u keep in words of its own.
#define ICONDECK_REPLACE_OPTIONS_HELP                                                 \
    "  -n, --no-clobber     keep an existing file instead of replacing it\n"          \
    "  -u, --update         replace an existing file only when its source is newer\n" \
    "  -f, --force          replace an existing file (the default)\n"                 \
    "      --dry-run        write nothing; list what would be written or kept\n"
#define ICONDECK_BATCH_OPTIONS_HELP                                                 \
    "  -q, --quiet          no progress line and no notes of names given\n"         \
    "  -v, --verbose        list every file written or kept\n"                      \
    "      --sync           wait until each file is on the disk (default: as cp)\n" \
    "  -h, --help           show this help\n"                                       \
    "  -V, --version        show the version\n"

namespace icondeck::subcommand {

// The operand and the -o value that stand for standard input and output.
inline constexpr std::string_view kStandardStream = "-";

// The files a run is given, as the command line holds them: its arguments
// live for the whole run, so a batch of 100,000 names is not copied.
using FileOperands = std::span<char* const>;

// What the options asked for; each tool takes the ones it has.
struct ToolOptions {
    std::string out_dir;  // -o DIR to write into, with a trailing '/'; "" for each file's own
    std::string out_dir_as_given;  // the same as the user wrote it, for messages
    std::string out_file;          // -o FILE (one input), or "-" for standard output
    int scale = 1;                 // export --scale
    int size = 0;                  // thumbnail --size
    bool no_clobber = false;
    bool update = false;   // -u: replace only outputs older than their source
    bool dry_run = false;  // --dry-run: say what would be written, write nothing
    int jobs = 0;          // import -j: workers; 0 for one per processor
    Dither dither = Dither::Auto;
    bool quiet = false;
    bool verbose = false;
    bool sync = false;  // --sync: each file on the disk before the run goes on
};

}  // namespace icondeck::subcommand
