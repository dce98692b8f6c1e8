#include "app/tools/input_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/tools/failure_report.h"
#include "app/tools/path_directory.h"
#include "sys/dos_files/directory_names.h"

namespace icondeck::subcommand {

namespace {

// The shown name and its two parts.
void SetShownName(ShownFile& file, const std::string& shown) {
    file.shown = shown;
    const auto dot = file.shown.find('.');
    file.base = file.shown.substr(0, dot);
    file.extension = dot == std::string::npos ? "" : file.shown.substr(dot + 1);
}

}  // namespace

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

}  // namespace icondeck::subcommand
