// What the command-line tools (convert, export, import, thumbnail) share:
// the failure line of a file, usage complaints, reading an input, the names
// the deck shows, and where a tool's output goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/tools/icon_reduction.h"
#include "app/tools/progress_line.h"
#include "sys/dos_files/directory_names.h"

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

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// The operand and the -o value that stand for standard input and output.
inline constexpr std::string_view kStandardStream = "-";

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

// A file the tool cannot handle, with the reason the user reads.
struct Refusal {
    std::string reason;
};

// "icondeck: FILE: reason" on stderr, in the place of the run's progress
// line.
void ReportFailure(ProgressLine& progress, std::string_view file, std::string_view reason);
// "icondeck: FILE: note" on stderr, of a file that did not fail.
void ReportNote(ProgressLine& progress, std::string_view file, std::string_view note);
// The reason of the exception being handled: a Refusal's own, a run-time
// error's number and meaning, running out of memory. Call only from a catch.
std::string CurrentFailureReason();

// "icondeck COMMAND: complaint" and the pointer to --help on stderr;
// returns the usage error status.
int UsageError(std::string_view command, std::string_view complaint);

// An input file's bytes, read whole from the very file named ("-" is
// standard input). A file longer than largest is not read: too_large, with
// its length when it is known.
struct InputBytes {
    std::vector<std::uint8_t> bytes;
    bool too_large = false;
    std::uintmax_t length = 0;  // of a file too large; 0 for standard input
};
// Refuses (Refusal) what is missing, a directory, or no plain file.
InputBytes ReadInput(const std::string& path, std::size_t largest);

// The directory part of a path, with its trailing '/'; "" for none.
std::string DirectoryOf(const std::string& path);

// An input file as the deck's directory listing shows it.
struct ShownFile {
    std::string directory;  // of the file itself (a symbolic link followed), "" the current one
    std::string shown;      // its upper-case 8.3 name or ~N alias: DUCK.ICO, FOLDER~1.ICO
    std::string base;       // the shown name before its first '.'
    std::string extension;  // after it, "" when there is none
};
// The names the listing gives the inputs of a run. The map of the inputs'
// directory is kept from one file to the next while the files stay in the
// same directory, so a batch looks each directory up once rather than once
// a file; only a map that hears of every change as it happens is kept (see
// directory_names::Directory::WatchedInPlace). Owned by one run: relative
// names mean something else once a later run starts elsewhere.
class InputNames {
  public:
    // The name the listing gives exactly the file at path, never a case
    // twin of it. Refuses (Refusal) a file hidden from the deck.
    ShownFile Resolve(const std::string& path);

  private:
    std::shared_ptr<directory_names::Directory> Map(const std::string& directory, int& error);

    std::string path_;
    std::shared_ptr<directory_names::Directory> map_;
};

// Checks the -o directory, and makes it when it is missing (its parent must
// exist), so a first import can name the deck it starts. Returns the name to
// write into, with a trailing '/': absolute where the current directory's
// name allows, else as given. "" after reporting "icondeck: DIR: reason"
// when it cannot be made or is no directory; nothing is made then. A dry
// run (make false) makes nothing and takes a missing directory as it is
// named.
std::string PrepareOutputDirectory(const std::string& directory, ProgressLine& progress,
                                   bool make = true);

}  // namespace icondeck::subcommand
