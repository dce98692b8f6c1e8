#include "app/tools/prepare_output_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "app/tools/failure_report.h"
#include "app/tools/progress_line.h"
#include "file_io/file_modes.h"

namespace icondeck::subcommand {

std::string PrepareOutputDirectory(const std::string& directory, ProgressLine& progress,
                                   bool make) {
    struct stat st;
    int error = 0;
    if (stat(directory.c_str(), &st) != 0) {
        if (errno != ENOENT ||
            (make && mkdir(directory.c_str(), file_io::kNewDirectoryMode) != 0)) {
            error = errno;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    }
    if (error != 0) {
        ReportFailure(progress, directory, std::strerror(error));
        return "";
    }
    // The tools never change their directory, so a relative name holds for
    // every file; made absolute only when the whole name stays usable, which
    // a current directory deeper than PATH_MAX does not allow.
    std::string name = directory;
    char cwd[PATH_MAX];
    if (name.front() != '/' && getcwd(cwd, sizeof cwd) != nullptr &&
        std::strlen(cwd) + 1 + name.size() < PATH_MAX) {
        name = std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + name;
    }
    if (name.back() != '/') name += '/';
    return name;
}

}  // namespace icondeck::subcommand
