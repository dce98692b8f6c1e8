// Where the outputs of one run go, and their writing. Each output takes the
// name its source shows in the deck; a name that an earlier output of the
// same run has taken in that directory goes to the next "~n" alias instead,
// so no output of a run replaces another, and the same sources in the same
// order get the same names from run to run. An output that exists from
// before the run is replaced whole (kept with --no-clobber, and with
// --update when it is at least as new as its source); an input of the run
// is never replaced. --dry-run chooses every name as a real run would and
// writes nothing.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/tools/subcommand_support.h"

namespace icondeck::subcommand {

// What a tool made of one input.
struct Output {
    std::vector<std::uint8_t> bytes;
    std::string directory;  // the input's own, for a run without -o
    std::string base;       // the 8.3 base name the input shows
    std::string extension;  // as written: "BAX", "ICO", "png"
    // When the source was last changed, for --update; none for a source
    // that cannot be looked at (it fails on its own turn) or a stream.
    bool source_time_known = false;
    timespec source_time{};
};

// Whether an output need not be made at all: it is kept, as Write would
// keep it, or it cannot be told before the sources ahead of it are done.
enum class Foresight { Kept, Made, Unknown };

class RunOutputs {
  public:
    explicit RunOutputs(const ToolOptions& options) : options_(options) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Every input of the run, before the first output is written. Inputs
    // are known by their directory and name, which costs one look at each
    // directory rather than one at each file.
    void AddInput(const std::string& path);

    // Writes the output of source where the options send it. Throws Refusal.
    void Write(const std::string& source, const Output& output);

    // What Write would do with source's output now, without doing it: a
    // batch asks before it reads a source, so a kept output costs no
    // decoding. The name it takes is the one Write will choose unless a
    // source ahead of it that wants the same name is still under way:
    // then ahead is true and the answer Unknown.
    // foreseen_name, when given, receives the name found Kept.
    Foresight Foresee(const Output& output, bool ahead, std::string* foreseen_name = nullptr);
    // The name an output wants, as a key for "the same name" in Foresee.
    std::string WantedKey(const Output& output);
    // Takes source's name and counts it kept, as Write does for an output
    // Foresee found Kept under foreseen_name; the file is looked at again
    // only when the name taken is another. Refusal when it is no longer
    // kept.
    void Keep(const std::string& source, const Output& output, const std::string& foreseen_name);

    std::size_t Written() const { return written_; }
    std::size_t Kept() const { return kept_; }

  private:
    using Identity = std::pair<dev_t, ino_t>;

    struct Place {
        std::string directory;
        std::string shown_directory;  // as the user named it, for messages
        std::string name;             // as stored, or to be made
        std::string shown;            // the name the deck shows, alias included
        bool exists = false;          // a plain file is there from before
        bool absent = false;          // nothing at all is there (StoredFile::absent)
    };

    // The place Choose would take, and the alias number it has.
    Place Find(const Output& output, int& alias);
    // With foreseen, the place Foresee found under the plain name: taken
    // as it is while nothing of the run has taken that name since.
    Place Choose(const std::string& source, const Output& output, const Place* foreseen = nullptr);
    // Whether the file already at place stays, by -n and -u.
    bool KeepsExisting(const Place& place, const Output& output) const;
    Identity DirectoryIdentity(const std::string& directory);
    bool IsInput(const std::string& directory, const std::string& name);
    void Tell(const std::string& line) const;

    const ToolOptions& options_;
    std::set<std::pair<Identity, std::string>> inputs_;
    // The upper-case names taken in each directory by this run.
    std::set<std::pair<Identity, std::string>> taken_;
    // Per directory and wanted name, the alias number to try first: the
    // numbers below it are taken, so the n-th source of one name costs no
    // more than the first.
    std::map<std::pair<Identity, std::string>, int> next_alias_;
    std::unordered_map<std::string, Identity> directory_ids_;
    // The output directories -u looks into, open, by name: a look at a file
    // by its name in an open directory walks no path.
    mutable std::unordered_map<std::string, int> directory_fds_;
    // The places Foresee found kept under their plain names, by name.
    std::unordered_map<std::string, Place> foreseen_;
    std::size_t written_ = 0;
    std::size_t kept_ = 0;
};

}  // namespace icondeck::subcommand
