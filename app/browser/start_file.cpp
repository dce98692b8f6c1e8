#include "app/browser/start_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "formats/bax_file.h"
#include "formats/cell_admission.h"
#include "formats/ico_file.h"
#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/dos_names.h"
#include "sys/dos_files/file_services.h"

namespace icondeck {

namespace {

constexpr char kNotADeckFile[] = "neither a directory nor a .ICO or .BAX file";
constexpr char kHidden[] = "a hidden file, which the deck never shows";

std::string Reason(int error) {
    return std::strerror(error);
}

// The path with every link resolved: the file itself, in its own directory.
std::optional<std::string> RealPath(const char* path, std::string& real) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return Reason(errno);
    real = resolved;
    std::free(resolved);
    return std::nullopt;
}

// The view whose pattern the shown name matches, if any.
std::optional<BrowseMode> ViewOfShownName(std::string_view shown) {
    static const dos_names::Pattern kIcons = dos_names::ParsePattern("*.ICO");
    static const dos_names::Pattern kImages = dos_names::ParsePattern("*.BAX");
    if (dos_names::Matches(kIcons, shown)) return BrowseMode::Ico;
    if (dos_names::Matches(kImages, shown)) return BrowseMode::Bax;
    return std::nullopt;
}

std::string NotAdmittedLength() {
    return "not " + std::to_string(kIcoFileBytes) + " or " + std::to_string(kBaxFileBytes) +
           " bytes long, so the deck does not show it";
}

// The file stored in the current directory under that name, found in its
// map: the view and the entry it is listed as.
std::optional<std::string> FindStartFile(const struct stat& named, const std::string& stored,
                                         BrowseStart& start) {
    int error = 0;
    const auto map = directory_names::Directory::Open("", error);
    if (!map) return Reason(error);
    // The map holds no hidden name: the listing never shows one.
    const auto entry = map->FindStored(stored);
    if (!entry) return stored.front() == '.' ? kHidden : Reason(ENOENT);
    // The very file the path led to, not one put in its place since.
    struct stat found;
    if (fstatat(map->Descriptor(), stored.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return Reason(errno);
    }
    if (!entry->plain || !S_ISREG(found.st_mode) || found.st_dev != named.st_dev ||
        found.st_ino != named.st_ino) {
        return "replaced while it was looked up";
    }
    const std::optional<BrowseMode> view = ViewOfShownName(entry->reported);
    if (!view) return kNotADeckFile;
    if (!AdmittedLength(static_cast<std::int32_t>(
            std::min<off_t>(found.st_size, std::numeric_limits<std::int32_t>::max())))) {
        return NotAdmittedLength();
    }
    start.view = *view;
    start.entry = entry->reported;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> EnterStartFile(const char* path, BrowseStart& start) {
    struct stat named;
    if (stat(path, &named) != 0) return Reason(errno);
    if (!S_ISREG(named.st_mode)) return kNotADeckFile;
    std::string real;
    if (auto failed = RealPath(path, real)) return failed;
    // realpath answers an absolute path: its directory is never empty.
    const std::size_t slash = real.rfind('/');
    const std::string directory = slash == 0 ? "/" : real.substr(0, slash);
    const std::string stored = real.substr(slash + 1);
    if (chdir(directory.c_str()) != 0) return Reason(errno);
    // The skip to the file's page needs the length of every file before it:
    // they are looked at while the directory's map is read and the window
    // opens.
    LookAheadAtFiles();
    auto refusal = FindStartFile(named, stored, start);
    if (refusal) EndLookingAhead();
    return refusal;
}

}  // namespace icondeck
