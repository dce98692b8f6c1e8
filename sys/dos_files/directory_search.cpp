// The one directory search of the program (FindFirst and FindNext), the
// deletion of files by name or pattern with a search of its own, and the
// test for a file's existence. The search keeps its directory's name map, a
// pattern and the position reached.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "file_io/file_modes.h"
#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/dos_names.h"
#include "sys/dos_files/file_services.h"
#include "sys/dos_files/private/dos_errors.h"
#include "sys/dos_files/private/file_names.h"
#include "sys/dos_files/private/name_looks.h"
#include "sys/dos_files/private/open_files.h"
#include "sys/dos_files/private/share_locks.h"

namespace icondeck {

namespace {

using directory_names::Directory;
using dos_errors::Fail;
using file_names::FileName;

using file_io::kWriteBits;

struct Search {
    bool active = false;
    std::shared_ptr<Directory> directory;
    dos_names::Pattern pattern{};
    std::size_t next = 0;
};
Search g_search;
// The length of the search's last answer, as its look found it.
std::int64_t g_found_length = -1;
// The looks begun by LookAheadAtFiles are for the next search.
bool g_looks_ahead_for_next = false;

// A directory that does not exist has no files: its search finds nothing.
// Any other failure to open or read it is an error, never an empty listing.
bool Missing(int error) {
    return error == ENOENT;
}

// The next plain file matching the search's pattern, or "" when the
// directory has none left and the search ends.
std::string Continue(Search& search, StopCheck stop, const Where& where) {
    if (const int error = search.directory->Update(stop); error != 0) {
        search = Search{};
        Fail(dos_errors::DirectoryError(error), error, where);
    }
    g_found_length = -1;
    std::string name =
        search.directory->NextPlainFile(search.next, search.pattern, &g_found_length);
    if (name.empty()) search = Search{};
    return name;
}

void DeleteOne(Directory& directory, const std::string& real, const Where& where) {
    const int dir_fd = directory.Descriptor();
    struct stat st;
    if (fstatat(dir_fd, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(ErrorNumber::FileNotFound, where);
    }
    if (S_ISLNK(st.st_mode)) Fail(ErrorNumber::PathFileAccessError, where);
    if (open_files::HoldsFile(st.st_dev, st.st_ino)) Fail(ErrorNumber::FileAlreadyOpen, where);
    if ((st.st_mode & kWriteBits) == 0) Fail(ErrorNumber::PathFileAccessError, where);
    if (faccessat(dir_fd, real.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        Fail(ErrorNumber::PathFileAccessError, where);
    }
    if (share_locks::HeldByAnotherProcess(dir_fd, real)) {
        Fail(ErrorNumber::PathFileAccessError, where);
    }
    if (unlinkat(dir_fd, real.c_str(), 0) != 0) Fail(dos_errors::DeleteError(errno), errno, where);
    directory.Refresh(real);
}

}  // namespace

std::string FindFirst(std::string_view pattern, StopCheck stop, const Where& where) {
    if (!g_looks_ahead_for_next) name_looks::EndSurvey();
    g_looks_ahead_for_next = false;
    FileName name = file_names::Parse(pattern, true, where);
    g_search = Search{};
    g_found_length = -1;
    if (name.last.empty()) name.last = "*.*";
    int error = 0;
    // Each listing takes in the directory as it is at this moment, as a
    // fresh start of the program would.
    auto directory = Directory::OpenForListing(name.directory, error, stop);
    if (!directory) {
        if (Missing(error)) return "";
        Fail(dos_errors::DirectoryError(error), error, where);
    }
    g_search.active = true;
    g_search.directory = std::move(directory);
    g_search.pattern = dos_names::ParsePattern(name.last);
    return Continue(g_search, stop, where);
}

std::string FindNext(StopCheck stop, const Where& where) {
    if (!g_search.active) Fail(ErrorNumber::IllegalFunctionCall, where);
    return Continue(g_search, stop, where);
}

std::int64_t FoundLength() {
    return g_found_length;
}

void FindNextFiles(std::vector<ListedFile>& files, std::size_t most, StopCheck stop,
                   const Where& where) {
    files.clear();
    if (!g_search.active) Fail(ErrorNumber::IllegalFunctionCall, where);
    if (const int error = g_search.directory->Update(stop); error != 0) {
        g_search = Search{};
        Fail(dos_errors::DirectoryError(error), error, where);
    }
    g_search.directory->NextPlainFiles(g_search.next, g_search.pattern, most, files);
    g_found_length = files.empty() ? -1 : files.back().length;
    if (files.size() < most) g_search = Search{};
}

void LookAheadAtFiles() {
    const int dir_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    name_looks::WantSurvey(dir_fd);
    close(dir_fd);
    g_looks_ahead_for_next = true;
}

void EndLookingAhead() {
    g_looks_ahead_for_next = false;
    name_looks::EndSurvey();
}

void DeleteFiles(std::string_view name, const Where& where) {
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, true, where);
    // An empty last component would mean every file of the directory.
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileNumber, where);
    int error = 0;
    auto directory = Directory::Open(parsed.directory, error);
    if (!directory) {
        // Nothing matches in a directory that does not exist.
        if (Missing(error)) Fail(ErrorNumber::FileNotFound, where);
        Fail(dos_errors::DirectoryError(error), error, where);
    }

    // A search record of its own: the names are collected first, in
    // directory order, and the directory search is left alone.
    std::vector<std::string> matches;
    if (file_names::HasWildCard(parsed.last)) {
        const auto pattern = dos_names::ParsePattern(parsed.last);
        std::size_t position = 0;
        for (std::string reported = directory->NextPlainFile(position, pattern); !reported.empty();
             reported = directory->NextPlainFile(position, pattern)) {
            matches.push_back(file_names::RealName(*directory, reported));
        }
    } else {
        const std::string real = file_names::RealName(*directory, parsed.last);
        struct stat st;
        if (real.front() != '.' &&
            fstatat(directory->Descriptor(), real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A symbolic link is no plain file, but deleting through one is
            // refused rather than reported missing.
            if (S_ISLNK(st.st_mode)) Fail(ErrorNumber::PathFileAccessError, where);
            if (S_ISREG(st.st_mode)) matches.push_back(real);
        }
    }
    if (matches.empty()) Fail(ErrorNumber::FileNotFound, where);
    for (const std::string& real : matches) DeleteOne(*directory, real, where);
}

std::string DirectoryWriteRefusal(const Where& where) {
    const auto directory = file_names::DirectoryOf(FileName{}, where);
    // Asked of the directory itself with this process's own rights: a
    // read-only file system, or permission bits that refuse it (root passes
    // those).
    if (faccessat(directory->Descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0) return "";
    const int error = errno;
    if (error != EROFS && error != EACCES && error != EPERM) return "";
    return std::strerror(error);
}

bool HeldByAnotherProcess(std::string_view name, const Where& where) {
    const FileName parsed = file_names::Parse(name, false, where);
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileName, where);
    const auto directory = file_names::DirectoryOf(parsed, where);
    const auto found = directory->Find(parsed.last);
    return found && found->plain &&
           share_locks::HeldByAnotherProcess(directory->Descriptor(), found->real);
}

bool FileExists(std::string_view name, const Where& where) {
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, false, where);
    if (parsed.last.empty()) return false;
    // A directory that cannot be opened or read says nothing about its files.
    auto directory = file_names::DirectoryOf(parsed, where);
    const auto found = directory->Find(parsed.last);
    return found && found->plain;
}

}  // namespace icondeck
