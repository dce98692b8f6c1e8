/*
 * Splits a caller's DOS-style name into a directory part and a last component, checking both, and
 * then resolves the last component against a directory's name map. Parse comes first; its result
 * goes to DirectoryOf, and the opened directory to RealName or WrittenName. Bad input is raised as
 * an error, not returned.
 */
#include "sys/dos_files/private/file_names.h"

#include "sys/dos_files/dos_names.h"
#include "sys/dos_files/private/dos_errors.h"

namespace icondeck::file_names {

namespace {

// The one drive there is: the file system the current directory lies on.
constexpr char kDefaultDrive = 'C';

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

FileName Parse(std::string_view text, bool wild_cards, const Where& where) {
    // Only a letter counts as a drive, so "1:A" goes on to the loop, which refuses the colon as
    // BadFileName.
    if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
        if (UpperLetter(text[0]) != kDefaultDrive) {
            dos_errors::Fail(ErrorNumber::DeviceUnavailable, where);
        }
        text.remove_prefix(2);
    }
    std::string path(text);
    for (char& c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') c = '/';
        if (wild_cards && (c == '*' || c == '?')) continue;
        if (dos_names::IsRefusedInName(u)) dos_errors::Fail(ErrorNumber::BadFileName, where);
    }
    const auto slash = path.rfind('/');
    // The slash stays with the directory, so "\A.ICO" gives "/" and not the empty string, which
    // stands for the current directory.
    FileName name = slash == std::string::npos
                        ? FileName{"", path}
                        : FileName{path.substr(0, slash + 1), path.substr(slash + 1)};
    // An empty last component, as from "SUB\", passes, and callers decide: FindFirst lists
    // everything, DeleteFiles fails, FileExists answers false.
    if (!name.last.empty()) {
        const std::string upper = dos_names::UpperCase(name.last);
        const bool valid =
            wild_cards ? dos_names::IsValidShortPattern(upper) : dos_names::IsValidShortName(upper);
        if (!valid) dos_errors::Fail(ErrorNumber::BadFileName, where);
    }
    return name;
}

bool HasWildCard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

std::shared_ptr<directory_names::Directory> DirectoryOf(const FileName& name, const Where& where) {
    int error = 0;
    auto directory = directory_names::Directory::Open(name.directory, error);
    // Fail throws, so callers get a non-null directory.
    if (!directory) dos_errors::Fail(dos_errors::DirectoryError(error), error, where);
    return directory;
}

std::string RealName(const directory_names::Directory& directory, const std::string& last) {
    const auto found = directory.Find(last);
    // An unknown name comes back as given, leaving the caller's own file call to find it missing.
    return found ? found->real : last;
}

std::string WrittenName(const directory_names::Directory& directory, const std::string& last) {
    const auto found = directory.FindSameName(last);
    return found ? found->real : last;
}

}  // namespace icondeck::file_names

namespace icondeck {

void CheckDosName(std::string_view name, const Where& where) {
    // Parse is skipped on purpose of shape: the colon and both slashes are refused characters
    // here, so a drive or path fails, as does an empty name.
    if (!dos_names::IsValidShortName(dos_names::UpperCase(name))) {
        dos_errors::Fail(ErrorNumber::BadFileName, where);
    }
}

}  // namespace icondeck
