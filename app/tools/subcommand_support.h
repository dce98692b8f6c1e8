// What the command-line tools (convert, export, import) share: the failure
// line of a file, usage complaints, the names the deck shows, and where a
// tool's output goes.
#pragma once

#include <string>
#include <string_view>

namespace icondeck::subcommand {

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// What the options asked for; each tool takes the ones it has.
struct ToolOptions {
    std::string out_dir;  // -o made absolute with a trailing '/'; "" for each file's own
    int scale = 1;        // --scale
    bool force = false;   // --force
    bool sync = false;    // --sync: each file on the disk before the run goes on
};

// A file the tool cannot handle, with the reason the user reads.
struct Refusal {
    std::string reason;
};

// "icondeck: FILE: reason" on stderr.
void ReportFailure(std::string_view file, std::string_view reason);
// The reason of the exception being handled: a Refusal's own, a run-time
// error's number and meaning, running out of memory. Call only from a catch.
std::string CurrentFailureReason();

// "icondeck COMMAND: complaint" and the pointer to --help on stderr;
// returns the usage error status.
int UsageError(std::string_view command, std::string_view complaint);

// An input file as the deck's directory listing shows it.
struct ShownFile {
    std::string path;       // the file itself (a symbolic link followed)
    std::string directory;  // its directory, with a trailing '/'; "" for the current one
    std::string shown;      // its upper-case 8.3 name or ~N alias: DUCK.ICO, FOLDER~1.ICO
    std::string base;       // the shown name before its first '.'
    std::string extension;  // after it, "" when there is none
};
// Refuses (Refusal) what is missing, no plain file, or hidden from the deck.
ShownFile ResolveShownFile(const std::string& path);

// The file services know files by their 8.3 names in the current
// directory, as the browser meets them: a tool works on each file from
// inside its directory, entered for the file and left on every way out.
class DirectoryVisit {
  public:
    // Refuses (Refusal) a directory that cannot be entered; "" stays.
    explicit DirectoryVisit(const std::string& directory);
    ~DirectoryVisit();
    DirectoryVisit(const DirectoryVisit&) = delete;
    DirectoryVisit& operator=(const DirectoryVisit&) = delete;

  private:
    int previous_ = -1;  // the directory to go back to
};

// The -o directory made absolute, with a trailing '/', so that it holds
// from inside any input's directory; "" when none is given. A missing one
// is made. False after reporting "icondeck: DIR: reason" when it cannot be
// made or is no directory.
bool AbsoluteOutputDirectory(const std::string& option, std::string& directory);

// What the file services would reach under directory + name (case ignored,
// an alias included): the stored name, and whether it is a plain file. For
// a name that leads nowhere, the name itself and exists false.
struct StoredFile {
    std::string name;
    bool exists = false;  // a plain file is there
};
StoredFile StoredName(const std::string& directory, const std::string& name);

// The source's base name (its last extension dropped) made an 8.3 base:
// upper case, each character outside the DOS set as '_', at most 8.
std::string DosBaseName(std::string_view path);

}  // namespace icondeck::subcommand
