/*
 * Composes the browser's title and report lines as strings and leaves showing them to the caller.
 * DirectoryLabel asks for the current directory afresh on each call; the other public functions
 * work from their arguments. Both report lines take their byte counts from AdmittedLengths, so
 * they agree.
 */
#include "app/browser/window_title.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "formats/bax_file.h"
#include "formats/ico_file.h"

namespace icondeck {

namespace {

constexpr std::string_view kDash = " \xE2\x80\x94 ";  // an em dash between blanks

// "766 or 671": the lengths a cell admits.
std::string AdmittedLengths() {
    return std::to_string(kIcoFileBytes) + " or " + std::to_string(kBaxFileBytes);
}

// Device and inode are compared, not spelling, so a HOME that goes through a link still matches. A
// path that stat fails on counts as different.
bool SameDirectory(const char* a, const char* b) {
    struct stat sa;
    struct stat sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::string DirectoryLabel() {
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        // ERANGE means the buffer is too small, so it doubles and tries again; another failure,
        // such as a removed directory, gives "?".
        if (errno != ERANGE) return "?";
        cwd.resize(cwd.size() * 2);
    }
    const std::string_view path = cwd.data();
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' && SameDirectory(cwd.data(), home)) return "~";
    if (path == "/") return "/";
    // "/srv/icons" gives "icons"; the root, with nothing after its slash, was answered above.
    return std::string(path.substr(path.rfind('/') + 1));
}

std::string PageTitle(std::string_view dir, BrowseMode view, int page, int page_count,
                      bool saves_refused) {
    std::string title = "icondeck";
    title += kDash;
    title += dir;
    title += kDash;
    if (view == BrowseMode::Bax) title += ".BAX ";
    title += "page " + std::to_string(page);
    if (page_count > 0) title += " of " + std::to_string(page_count);
    if (saves_refused) {
        title += kDash;
        title += ".BAX files cannot be written here";
    }
    return title;
}

std::string SkippedLine(int skipped, const std::vector<std::string>& names) {
    std::string line = "icondeck: " + std::to_string(skipped) +
                       (skipped == 1 ? " .ICO file skipped" : " .ICO files skipped") + ", not " +
                       AdmittedLengths() + " bytes:";
    for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? " " : ", ") + names[i];
    if (static_cast<std::size_t>(skipped) > names.size()) line += ", ...";
    return line;
}

std::string NothingToShowLine(std::string_view dir) {
    // A directory name may hold a newline, which would split the report.
    return "icondeck: " + Printable(dir) + ": no .ICO files of " + AdmittedLengths() + " bytes";
}

}  // namespace icondeck
