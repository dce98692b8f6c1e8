// The tools share one way of reading their options and of going through
// their files: each file is handled on its own, and one that fails is
// reported and passed over.
#include "app/tools/subcommands.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/tools/convert_command.h"
#include "app/tools/export_command.h"
#include "app/tools/import_command.h"
#include "app/tools/subcommand_support.h"
#include "gfx/planar_screen.h"
#include "platform/file_replacement.h"

namespace icondeck {

namespace {

using namespace subcommand;

enum class Tool { Convert, Export, Import };

constexpr int kSmallestScale = 1;
constexpr int kLargestScale = 16;

// --sync has no short form: it is rarely wanted.
constexpr int kSyncOption = 256;

const option kConvertOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"sync", no_argument, nullptr, kSyncOption},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const option kExportOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"sync", no_argument, nullptr, kSyncOption},
    {"scale", required_argument, nullptr, 's'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const option kImportOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"sync", no_argument, nullptr, kSyncOption},
    {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

struct ToolInfo {
    Tool tool;
    const char* name;
    const char* short_options;  // for getopt_long; ':' first reports a missing value
    const option* long_options;
    const char* help;
    const char* missing_files;  // the complaint when no file is given
};

const ToolInfo kTools[] = {
    {Tool::Convert, "convert", ":o:h", kConvertOptions, kConvertHelp, "no icon given"},
    {Tool::Export, "export", ":o:s:h", kExportOptions, kExportHelp, "no file given"},
    {Tool::Import, "import", ":o:fh", kImportOptions, kImportHelp, "no picture given"},
};

const ToolInfo* FindTool(std::string_view name) {
    for (const ToolInfo& t : kTools) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

bool ParseScale(const char* text, int& scale) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < kSmallestScale || value > kLargestScale) {
        return false;
    }
    scale = static_cast<int>(value);
    return true;
}

// Reads the options into options; -1 to go on with the files from optind,
// else the exit status to end with.
int ParseOptions(const ToolInfo& tool, int argc, char** argv, ToolOptions& options) {
    std::string out_dir;
    optind = 0;
    opterr = 0;
    for (int c;
         (c = getopt_long(argc, argv, tool.short_options, tool.long_options, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                out_dir = optarg;
                break;
            case 's':
                if (!ParseScale(optarg, options.scale)) {
                    return UsageError(tool.name, std::string("scale '") + optarg +
                                                     "' is not a whole number from 1 to 16");
                }
                break;
            case 'f':
                options.force = true;
                break;
            case kSyncOption:
                options.sync = true;
                break;
            case 'h':
                std::fputs(tool.help, stdout);
                return kAllDone;
            case ':':
                return UsageError(tool.name,
                                  std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                return UsageError(tool.name,
                                  std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc) return UsageError(tool.name, tool.missing_files);
    if (!AbsoluteOutputDirectory(out_dir, options.out_dir)) return kUsageError;
    return -1;
}

// The directory the file's output was written into ("" for the current one).
std::string HandleFile(Tool tool, const std::string& path, const ToolOptions& options) {
    switch (tool) {
        case Tool::Convert:
            return ConvertFile(path, options);
        case Tool::Export:
            return ExportFile(path, options);
        case Tool::Import:
            return ImportFile(path, options);
    }
    return "";
}

}  // namespace

bool IsSubcommandName(const char* name) {
    return FindTool(name) != nullptr;
}

int RunSubcommand(int argc, char** argv) {
    const ToolInfo* tool = FindTool(argv[0]);
    if (tool == nullptr) return kUsageError;
    ToolOptions options;
    if (const int status = ParseOptions(*tool, argc, argv, options); status >= 0) return status;

    // The tools paint into the model of the screen, which no window shows.
    Screen().Reset();
    // As cp and ImageMagick do, a written file is handed to the system, which
    // writes it out in its own time; each file takes its name whole, so no
    // reader sees half of one. --sync waits until each file and then each
    // directory written into is on the disk.
    file_replacement::SetFlush(options.sync ? file_replacement::Flush::EachFile
                                            : file_replacement::Flush::None);
    int status = kAllDone;
    for (int i = optind; i < argc; ++i) {
        try {
            HandleFile(tool->tool, argv[i], options);
        } catch (...) {
            ReportFailure(argv[i], CurrentFailureReason());
            status = kSomeFailed;
        }
    }
    if (const int error = file_replacement::FlushDirectories()) {
        ReportFailure(".", std::string("cannot flush to the disk: ") + std::strerror(error));
        status = kSomeFailed;
    }
    return status;
}

}  // namespace icondeck
