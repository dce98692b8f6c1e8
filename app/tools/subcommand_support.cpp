#include "app/tools/subcommand_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "app/tools/progress_line.h"
#include "file_io/file_modes.h"
#include "file_io/owned_descriptor.h"
#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/dos_names.h"
#include "sys/run_time_error.h"
#include "sys/text_rules.h"

namespace icondeck::subcommand {

namespace {

// The shown name and its two parts.
void SetShownName(ShownFile& file, const std::string& shown) {
    file.shown = shown;
    const auto dot = file.shown.find('.');
    file.base = file.shown.substr(0, dot);
    file.extension = dot == std::string::npos ? "" : file.shown.substr(dot + 1);
}

// "icondeck: FILE: text" on stderr, in the progress line's place.
void ReportLine(ProgressLine& progress, std::string_view file, std::string_view text) {
    progress.Clear();
    // Names come from the command line and the disk: none of their control
    // characters may act on the terminal.
    const std::string line =
        Printable(std::string("icondeck: ").append(file).append(": ").append(text));
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void ReportFailure(ProgressLine& progress, std::string_view file, std::string_view reason) {
    ReportLine(progress, file, reason);
}

void ReportNote(ProgressLine& progress, std::string_view file, std::string_view note) {
    ReportLine(progress, file, note);
}

std::string CurrentFailureReason() {
    try {
        throw;
    } catch (const Refusal& refusal) {
        return refusal.reason;
    } catch (const RunTimeError& error) {
        return ErrorInWords(error);
    } catch (const std::bad_alloc&) {
        return std::strerror(ENOMEM);
    } catch (const std::exception& e) {
        return e.what();
    }
}

int UsageError(std::string_view command, std::string_view complaint) {
    const std::string shown = Printable(complaint);
    std::fprintf(stderr, "icondeck %.*s: %s\nTry 'icondeck %.*s --help'.\n",
                 static_cast<int>(command.size()), command.data(), shown.c_str(),
                 static_cast<int>(command.size()), command.data());
    return kUsageError;
}

InputBytes ReadInput(const std::string& path, std::size_t largest) {
    const bool standard_input = path == kStandardStream;
    // Not blocking on a FIFO before it is seen to be one.
    const int fd =
        standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Refusal{std::strerror(errno)};
    const OwnedDescriptor owned(standard_input ? -1 : fd);
    InputBytes input;
    if (!standard_input) {
        struct stat st;
        if (fstat(fd, &st) != 0) throw Refusal{std::strerror(errno)};
        if (S_ISDIR(st.st_mode)) throw Refusal{std::strerror(EISDIR)};
        if (!S_ISREG(st.st_mode)) throw Refusal{"not a plain file"};
        input.length = static_cast<std::uintmax_t>(st.st_size);
        if (input.length > largest) {
            input.too_large = true;
            return input;
        }
    }
    // Read to the end, whatever the length said: a file that changed since
    // is taken as it is now, never padded. One byte past largest tells a
    // stream that is too long.
    constexpr std::size_t kStreamChunk = 64 * 1024;
    std::size_t room = standard_input ? kStreamChunk : input.length + 1;
    std::size_t done = 0;
    for (;;) {
        room = std::min(room, largest + 1);
        input.bytes.resize(room);
        const ssize_t n = read(fd, input.bytes.data() + done, room - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refusal{std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (done > largest) break;
        // A plain file gives less than was asked only at its end.
        if (!standard_input && done < room) break;
        if (done == room) room *= 2;
    }
    input.bytes.resize(done);
    // A file cut short while it was read is not taken for a shorter one.
    if (!standard_input && done < input.length) throw Refusal{"file shrank while it was read"};
    if (done > largest) {
        input.bytes.clear();
        input.too_large = true;
    }
    input.length = 0;
    return input;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The map of the directory at path, current as of this call: the kept one
// when path is the one it was opened by and it hears of every change (no
// look at the path then), else a new Open, kept for the next file.
std::shared_ptr<directory_names::Directory> InputNames::Map(const std::string& path, int& error) {
    error = 0;
    if (map_ && path_ == path && map_->Update() == 0 && map_->WatchedInPlace()) return map_;
    map_ = directory_names::Directory::Open(path, error);
    path_ = map_ ? path : std::string();
    return map_;
}

ShownFile InputNames::Resolve(const std::string& path) {
    ShownFile file;
    int error = 0;
    // A plain file that the current map holds under exactly the last name
    // is no link: it is shown as it is, without a look at the path itself.
    // Anything else (a link, a name the map lacks, a map that may lag) goes
    // the long way below.
    file.directory = DirectoryOf(path);
    if (const auto map = Map(file.directory, error); map && map->WatchedInPlace()) {
        const auto entry = map->FindStored(std::string_view(path).substr(file.directory.size()));
        if (entry && entry->plain) {
            SetShownName(file, entry->reported);
            return file;
        }
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw Refusal{std::strerror(errno)};
    std::string target = path;
    if (S_ISLNK(st.st_mode)) {
        // Reading through a link is harmless; the deck shows the target.
        // Allocated by realpath, so a path of any depth resolves.
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) throw Refusal{std::strerror(errno)};
        target = real;
        std::free(real);
    }
    file.directory = DirectoryOf(target);
    const std::string last = target.substr(file.directory.size());
    const auto directory = Map(file.directory, error);
    if (!directory) throw Refusal{std::strerror(error)};
    // By the stored name itself: duck.ico beside DUCK.ICO is its own file,
    // shown under its alias.
    const auto entry = directory->FindStored(last);
    if (!entry || !entry->plain) throw Refusal{"a hidden file, which the deck never shows"};
    SetShownName(file, entry->reported);
    return file;
}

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
