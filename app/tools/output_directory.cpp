#include "app/tools/output_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace icondeck::subcommand {

namespace {

const char* OpenablePath(const std::string& path) {
    return path.empty() ? "." : path.c_str();
}

}  // namespace

OutputDirectory::OutputDirectory(std::string path) : path_(std::move(path)) {}

OutputDirectory::~OutputDirectory() {
    if (fd_ >= 0) close(fd_);
}

int OutputDirectory::Reopen() {
    const int fd = open(OpenablePath(path_), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    identity_ = {st.st_dev, st.st_ino};
    return 0;
}

int OutputDirectory::Refresh() {
    // A map that hears of every change and has seen the directory neither
    // move nor go is as current as a new look at the path would be.
    if (fd_ >= 0 && map_ && map_->Update() == 0 && map_->WatchedInPlace()) return 0;
    struct stat st;
    if (stat(OpenablePath(path_), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (fd_ < 0 || FileIdentity{st.st_dev, st.st_ino} != identity_) {
        if (const int error = Reopen()) return error;
    }
    // The maps are kept by the directory's identity: this is the map of
    // the directory the path leads to now.
    int error = 0;
    map_ = directory_names::Directory::Open(path_, error);
    return 0;
}

OutputTarget OutputDirectory::Look(std::string name) const {
    OutputTarget target;
    target.name = std::move(name);
    // A directory that is not there (a dry run's -o, which it does not
    // make) holds nothing; nor does a name that a map hearing of every
    // change does not hold, outside a turn.
    if (fd_ < 0 ||
        (!in_turn_ && map_ && map_->WatchedInPlace() && !map_->FindStored(target.name))) {
        target.known = true;
        return target;
    }
    struct stat st;
    if (fstatat(fd_, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        target.known = true;
        target.status = {true, st.st_mode};
        target.identity = {st.st_dev, st.st_ino};
        target.modified = st.st_mtim;
    } else if (errno == ENOENT) {
        target.known = true;
    } else {
        target.error = errno;
    }
    return target;
}

OutputTarget OutputDirectory::DeckTarget(const std::string& name) {
    if (map_) {
        if (const auto same = map_->FindSameName(name)) return Look(same->real);
    }
    return Look(name);
}

OutputTarget OutputDirectory::ExactTarget(const std::string& name) {
    return Look(name);
}

bool OutputDirectory::Shown(const std::string& name) const {
    return map_ && map_->Find(name).has_value();
}

void OutputDirectory::Written(const std::string& name) {
    if (map_) map_->Made(name);
}

OutputDirectory::Turn::Turn(OutputDirectory& directory) : directory_(directory) {
    directory_.in_turn_ = true;
    if (directory_.fd_ < 0) return;
    int result;
    do {
        result = flock(directory_.fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    // Any other failure is a file system without such locks (a network
    // one may refuse them on a directory): no turn to wait for there.
    if (result == 0) locked_fd_ = directory_.fd_;
}

OutputDirectory::Turn::~Turn() {
    if (locked_fd_ >= 0) flock(locked_fd_, LOCK_UN);
    directory_.in_turn_ = false;
}

}  // namespace icondeck::subcommand
