#include "app/tools/subcommand_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "sys/directory_names.h"
#include "sys/dos_names.h"
#include "sys/run_time_error.h"

namespace icondeck::subcommand {

namespace {

constexpr std::size_t kBaseNameLength = 8;
constexpr mode_t kNewDirectoryMode = 0777;  // less the umask

// Bytes 0x80 to 0xBF continue a UTF-8 character.
bool ContinuesCharacter(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

void ReportFailure(std::string_view file, std::string_view reason) {
    std::fprintf(stderr, "icondeck: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
                 static_cast<int>(reason.size()), reason.data());
}

std::string CurrentFailureReason() {
    try {
        throw;
    } catch (const Refusal& refusal) {
        return refusal.reason;
    } catch (const RunTimeError& error) {
        return NumberInWords(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    }
}

int UsageError(std::string_view command, std::string_view complaint) {
    std::fprintf(stderr, "icondeck %.*s: %.*s\nTry 'icondeck %.*s --help'.\n",
                 static_cast<int>(command.size()), command.data(),
                 static_cast<int>(complaint.size()), complaint.data(),
                 static_cast<int>(command.size()), command.data());
    return kUsageError;
}

ShownFile ResolveShownFile(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw Refusal{std::strerror(errno)};
    ShownFile file;
    file.path = path;
    if (S_ISLNK(st.st_mode)) {
        // Reading through a link is harmless; the deck shows the target.
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) == nullptr || stat(real, &st) != 0) {
            throw Refusal{std::strerror(errno)};
        }
        file.path = real;
    }
    if (S_ISDIR(st.st_mode)) throw Refusal{std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode)) throw Refusal{"not a plain file"};

    const auto slash = file.path.rfind('/');
    file.directory = slash == std::string::npos ? "" : file.path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    int error = 0;
    const auto directory = directory_names::Directory::Open(file.directory, error);
    if (!directory) throw Refusal{std::strerror(error)};
    const auto entry = directory->Find(last);
    if (!entry || !entry->plain) throw Refusal{"a hidden file, which the deck never shows"};
    file.shown = entry->reported;
    const auto dot = file.shown.find('.');
    file.base = file.shown.substr(0, dot);
    file.extension = dot == std::string::npos ? "" : file.shown.substr(dot + 1);
    return file;
}

DirectoryVisit::DirectoryVisit(const std::string& directory) {
    if (directory.empty()) return;
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0) throw Refusal{std::strerror(errno)};
    if (chdir(directory.c_str()) != 0) {
        const int error = errno;
        close(previous_);
        previous_ = -1;
        throw Refusal{std::strerror(error)};
    }
}

DirectoryVisit::~DirectoryVisit() {
    if (previous_ < 0) return;
    if (fchdir(previous_) != 0) {
        // Without the way back, later relative names would go wrong.
        ReportFailure(".", std::string("cannot go back: ") + std::strerror(errno));
        std::_Exit(kSomeFailed);
    }
    close(previous_);
}

bool AbsoluteOutputDirectory(const std::string& option, std::string& directory) {
    directory.clear();
    if (option.empty()) return true;
    struct stat st;
    char real[PATH_MAX];
    int error = 0;
    // A missing directory is made (its parent must exist), so that a first
    // import can name the deck it starts.
    if (stat(option.c_str(), &st) != 0 &&
        (errno != ENOENT || mkdir(option.c_str(), kNewDirectoryMode) != 0 ||
         stat(option.c_str(), &st) != 0)) {
        error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    } else if (realpath(option.c_str(), real) == nullptr) {
        error = errno;
    }
    if (error != 0) {
        ReportFailure(option, std::strerror(error));
        return false;
    }
    directory = real;
    if (directory.back() != '/') directory += '/';
    return true;
}

StoredFile StoredName(const std::string& directory, const std::string& name) {
    int error = 0;
    const auto dir = directory_names::Directory::Open(directory, error);
    if (!dir) return {name, false};
    const auto entry = dir->Find(name);
    if (!entry) return {name, false};
    return {entry->real, entry->plain};
}

std::string DosBaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    std::string base;
    for (const char ch : path) {
        if (base.size() == kBaseNameLength) break;
        const auto c = static_cast<unsigned char>(ch);
        if (ContinuesCharacter(c)) continue;
        base += c == '.' || dos_names::IsRefusedInShortName(c) ? '_' : ch;
    }
    return base.empty() ? "_" : dos_names::UpperCase(base);
}

}  // namespace icondeck::subcommand
