// The tools share one way of reading their options and of going through
// their files: each file is handled on its own, and one that fails is
// reported and passed over.
#include "app/tools/subcommands.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/tools/convert_command.h"
#include "app/tools/exit_status.h"
#include "app/tools/export_command.h"
#include "app/tools/failure_report.h"
#include "app/tools/import_command.h"
#include "app/tools/input_names.h"
#include "app/tools/prepare_output_directory.h"
#include "app/tools/progress_line.h"
#include "app/tools/run_outputs.h"
#include "app/tools/thumbnail_command.h"
#include "app/tools/tool_options.h"
#include "file_io/file_replacement.h"
#include "process/process.h"
#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/dos_names.h"

namespace icondeck {

namespace {

using namespace subcommand;

enum class Tool { Convert, Export, Import, Thumbnail };

constexpr int kSmallestScale = 1;
constexpr int kLargestScale = 16;
constexpr int kSmallestSize = 1;
constexpr int kLargestSize = 4096;

// --sync, --dry-run and --dither have no short form: they are rarely
// wanted.
constexpr int kSyncOption = 256;
constexpr int kDryRunOption = 257;
constexpr int kDitherOption = 258;
constexpr int kMostJobs = 256;

// What every batch tool takes; each tool's table is these and its own.
constexpr option kBatchOptionEntries[] = {
    {"output", required_argument, nullptr, 'o'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"update", no_argument, nullptr, 'u'},
    {"force", no_argument, nullptr, 'f'},
    {"dry-run", no_argument, nullptr, kDryRunOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"sync", no_argument, nullptr, kSyncOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
};
constexpr std::size_t kBatchOptionCount = std::size(kBatchOptionEntries);

// The batch options, then a tool's own, then the zero entry that ends a
// getopt_long table.
template <std::size_t N>
constexpr std::array<option, kBatchOptionCount + N + 1> BatchOptionsAnd(
    const std::array<option, N>& own) {
    std::array<option, kBatchOptionCount + N + 1> all{};
    std::size_t i = 0;
    for (const option& entry : kBatchOptionEntries) all[i++] = entry;
    for (const option& entry : own) all[i++] = entry;
    all[i] = option{nullptr, 0, nullptr, 0};
    return all;
}

constexpr auto kBatchOptions = BatchOptionsAnd(std::array<option, 0>{});
constexpr auto kExportOptions =
    BatchOptionsAnd(std::array<option, 1>{{{"scale", required_argument, nullptr, 's'}}});
// The workers and the dither.
constexpr auto kImportOptions = BatchOptionsAnd(std::array<option, 2>{{
    {"dither", required_argument, nullptr, kDitherOption},
    {"jobs", required_argument, nullptr, 'j'},
}});

struct DitherName {
    const char* name;
    Dither dither;
};
constexpr DitherName kDitherNames[] = {
    {"none", Dither::None}, {"diffusion", Dither::Diffusion}, {"auto", Dither::Auto}};
const option kThumbnailOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

struct ToolInfo {
    Tool tool;
    const char* name;
    const char* short_options;  // for getopt_long; ':' first reports a missing value
    const option* long_options;
    const char* help;
    const char* missing_files;  // the complaint when no file is given
    const char* extension;      // of the files it writes, for -o FILE
};

constexpr ToolInfo kTools[] = {
    {Tool::Convert, "convert", ":o:nufqvhV", kBatchOptions.data(), kConvertHelp, "no icon given",
     ".BAX"},
    {Tool::Export, "export", ":o:s:nufqvhV", kExportOptions.data(), kExportHelp, "no file given",
     ".png"},
    {Tool::Import, "import", ":o:j:nufqvhV", kImportOptions.data(), kImportHelp, "no picture given",
     ".ICO"},
    {Tool::Thumbnail, "thumbnail", ":s:hV", kThumbnailOptions, kThumbnailHelp,
     "a .BAX file and the PNG to write are needed", ".png"},
};

// The command knows the tools by the same names, in the same order.
static_assert(std::size(kTools) == std::size(kSubcommandNames));
static_assert([] {
    for (std::size_t i = 0; i < std::size(kTools); ++i) {
        if (std::string_view(kTools[i].name) != kSubcommandNames[i]) return false;
    }
    return true;
}());

const ToolInfo* FindTool(std::string_view name) {
    for (const ToolInfo& t : kTools) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

bool ParseWhole(const char* text, int smallest, int largest, int& number) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < smallest || value > largest) return false;
    number = static_cast<int>(value);
    return true;
}

// The option as the user typed it: "--name" of a long one (without its
// "=value"), "-c" of a short one, even inside a cluster such as -qz. getopt
// leaves optopt 0 for an unknown long option; one that lacks its value is
// the last argument read.
std::string OptionAsTyped(char** argv, bool lacks_value) {
    const std::string_view last = argv[optind - 1];
    if ((lacks_value || optopt == 0) && last.substr(0, 2) == "--") {
        return std::string(last.substr(0, last.find('=')));
    }
    return std::string("-") + static_cast<char>(optopt);
}

bool EndsInIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() > end.size() &&
           dos_names::UpperCase(text.substr(text.size() - end.size())) == dos_names::UpperCase(end);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of -s (--scale or --size), -j or --dither into options; -1 to
// go on, else the usage error's status.
int TakeValue(const ToolInfo& tool, int option, const char* value, ToolOptions& options) {
    const auto refuse = [&](const char* what, const std::string& allowed) {
        return UsageError(tool.name, std::string(what) + " '" + value + "' is not " + allowed);
    };
    const auto whole_from = [](int smallest, int largest) {
        return "a whole number from " + std::to_string(smallest) + " to " + std::to_string(largest);
    };
    if (option == 's' && tool.tool == Tool::Thumbnail) {
        if (!ParseWhole(value, kSmallestSize, kLargestSize, options.size)) {
            return refuse("size", whole_from(kSmallestSize, kLargestSize));
        }
    } else if (option == 's') {
        if (!ParseWhole(value, kSmallestScale, kLargestScale, options.scale)) {
            return refuse("scale", whole_from(kSmallestScale, kLargestScale));
        }
    } else if (option == 'j') {
        if (!ParseWhole(value, 1, kMostJobs, options.jobs)) {
            return refuse("jobs", whole_from(1, kMostJobs));
        }
    } else {
        const DitherName* found = nullptr;
        for (const DitherName& d : kDitherNames) {
            if (std::strcmp(d.name, value) == 0) found = &d;
        }
        if (found == nullptr) return refuse("dither", "one of none, diffusion, auto");
        options.dither = found->dither;
    }
    return -1;
}

// Whether the last component of a path has an extension: a dot after its
// first character. A path ending in '/' has none.
bool HasExtension(std::string_view path) {
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const auto dot = last.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

// Where -o sends the outputs of files; -1 to go on, else the exit status to
// end with.
int ReadOutput(const ToolInfo& tool, const std::string& output, FileOperands files,
               ToolOptions& options, ProgressLine& progress) {
    // -o - and -o FILE (the tool's own extension, not a directory) each
    // take one input; any other -o is a directory.
    const bool names_a_file = output == kStandardStream ||
                              (EndsInIgnoringCase(output, tool.extension) && !IsDirectory(output));
    if (names_a_file) {
        if (files.size() > 1) {
            return UsageError(tool.name, "-o " + output + " is one file, for one input only");
        }
        options.out_file = output;
    }
    for (const char* file : files) {
        if (file == kStandardStream && options.out_file.empty()) {
            return UsageError(tool.name, "standard input (-) needs -o FILE or -o -");
        }
    }
    struct stat st;
    if (!names_a_file && !output.empty() && stat(output.c_str(), &st) != 0 &&
        HasExtension(output)) {
        // A missing icon.png is no directory to make, and no file this tool
        // writes.
        return UsageError(tool.name, "-o " + output + " is neither a directory nor a " +
                                         tool.extension + " file");
    }
    if (!names_a_file && !output.empty()) {
        options.out_dir = PrepareOutputDirectory(output, progress, !options.dry_run);
        if (options.out_dir.empty()) return kUsageError;
        options.out_dir_as_given = output.back() == '/' ? output : output + "/";
    }
    return -1;
}

// Reads the options into options and the operands into files; -1 to go on,
// else the exit status to end with.
int ParseOptions(const ToolInfo& tool, int argc, char** argv, ToolOptions& options,
                 FileOperands& files, ProgressLine& progress) {
    std::string output;
    bool size_given = false;
    optind = 0;
    opterr = 0;
    for (int c;
         (c = getopt_long(argc, argv, tool.short_options, tool.long_options, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                output = optarg;
                break;
            case 's':
            case 'j':
            case kDitherOption:
                if (const int status = TakeValue(tool, c, optarg, options); status >= 0) {
                    return status;
                }
                size_given |= c == 's';
                break;
            case 'n':
                options.no_clobber = true;
                break;
            case 'u':
                options.update = true;
                break;
            case 'f':
                // -f undoes an -n or -u before it.
                options.no_clobber = false;
                options.update = false;
                break;
            case kDryRunOption:
                options.dry_run = true;
                break;
            case 'q':
                options.quiet = true;
                options.verbose = false;
                break;
            case 'v':
                options.verbose = true;
                options.quiet = false;
                break;
            case kSyncOption:
                options.sync = true;
                break;
            case 'h':
                return process::PrintToStdout(tool.help);
            case 'V':
                return process::PrintToStdout(process::VersionLine());
            case ':':
                return UsageError(tool.name,
                                  "option '" + OptionAsTyped(argv, true) + "' needs a value");
            default:
                return UsageError(tool.name, "unknown option '" + OptionAsTyped(argv, false) + "'");
        }
    }
    files = FileOperands(argv + optind, argv + argc);

    if (tool.tool == Tool::Thumbnail) {
        if (!size_given) return UsageError(tool.name, "--size N is needed");
        if (files.size() != 2) return UsageError(tool.name, tool.missing_files);
        options.out_file = files.back();
        files = files.first(1);
        return -1;
    }
    if (files.empty()) return UsageError(tool.name, tool.missing_files);
    return ReadOutput(tool, output, files, options, progress);
    return -1;
}

Output HandleFile(Tool tool, const std::string& path, const ToolOptions& options,
                  InputNames& names) {
    switch (tool) {
        case Tool::Convert:
            return ConvertFile(path, names);
        case Tool::Export:
            return ExportFile(path, options.scale, names);
        case Tool::Import:
            break;  // by the workers: ImportPictures
        case Tool::Thumbnail:
            return ThumbnailFile(path, options.size);
    }
    throw Refusal{"no such tool"};
}

// Each file of a batch on its turn (convert, export, thumbnail), each
// failure counted into failed; throws BrokenPipe when the reader of -v's
// list has gone.
void HandleFiles(const ToolInfo& tool, FileOperands files, const ToolOptions& options,
                 InputNames& names, RunOutputs& outputs, ProgressLine& progress,
                 std::size_t& failed) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const directory_names::BatchStep one_look_for_this_file;
        const std::string path = files[i];
        try {
            Output output = HandleFile(tool.tool, path, options, names);
            if (tool.tool == Tool::Thumbnail) {
                WriteThumbnail(path, options.out_file, output.bytes);
            } else {
                outputs.Write(path, output);
            }
        } catch (const BrokenPipe&) {
            throw;
        } catch (...) {
            ReportFailure(progress, path, CurrentFailureReason());
            ++failed;
        }
        progress.Advance(i + 1);
    }
}

// "import: 9,998 written, 2 failed", with the files kept when there are any.
void ReportSummary(const ToolInfo& tool, const RunOutputs& outputs, std::size_t failed,
                   ProgressLine& progress) {
    std::string line =
        std::string(tool.name) + ": " + GroupedNumber(outputs.Written()) + " written, ";
    if (outputs.Kept() > 0) line += GroupedNumber(outputs.Kept()) + " kept, ";
    line += GroupedNumber(failed) + " failed";
    progress.Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int RunSubcommand(int argc, char** argv, std::chrono::milliseconds progress_after) {
    const ToolInfo* tool = FindTool(argv[0]);
    if (tool == nullptr) return kUsageError;
    ToolOptions options;
    FileOperands files;
    ProgressLine progress(progress_after);
    if (const int status = ParseOptions(*tool, argc, argv, options, files, progress); status >= 0) {
        return status;
    }

    // As cp and ImageMagick do, a written file is handed to the system, which
    // writes it out in its own time; each file takes its name whole, so no
    // reader sees half of one. --sync waits until each file and then each
    // directory written into is on the disk.
    file_replacement::SetFlush(options.sync ? file_replacement::Flush::EachFile
                                            : file_replacement::Flush::None);
    const bool batch = files.size() > 1;
    // One file's directories are looked at a few times in a moment: their
    // time stamps tell of any change between the looks, and no watch is set
    // up (and taken down by the system when the process ends) for them.
    directory_names::WatchDirectories(batch);
    InputNames names;
    RunOutputs outputs(options, progress);
    outputs.SetInputs(files);
    progress.Start(tool->name, files.size(), !options.quiet);
    std::size_t failed = 0;
    bool broken_pipe = false;
    try {
        if (tool->tool == Tool::Import) {
            ImportPictures(files, options, outputs, progress, failed);
        } else {
            HandleFiles(*tool, files, options, names, outputs, progress, failed);
        }
    } catch (const BrokenPipe&) {
        progress.Clear();
        std::fprintf(stderr, "icondeck: write error: %s\n", std::strerror(EPIPE));
        std::clearerr(stdout);
        broken_pipe = true;
    }
    const bool recorded = outputs.Finish();
    progress.Clear();
    bool flushed = true;
    if (const int error = file_replacement::FlushDirectories()) {
        ReportFailure(progress, ".",
                      std::string("cannot flush to the disk: ") + std::strerror(error));
        flushed = false;
    }
    // The list -v wrote must have reached stdout too.
    const bool listed = broken_pipe || !options.verbose || process::PrintToStdout("") == kAllDone;
    if (failed > 0 && batch) ReportSummary(*tool, outputs, failed, progress);
    return failed > 0 || broken_pipe || !recorded || !flushed || !listed ? kSomeFailed : kAllDone;
}

}  // namespace icondeck
