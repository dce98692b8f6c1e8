// Where the outputs of one run go, and their writing. Each output takes the
// name its source shows in the deck; a name that an earlier output of the
// same run has taken in that directory goes to the next "~n" alias instead,
// so no output of a run replaces another, and the same sources in the same
// order get the same names from run to run. An output that exists from
// before the run is replaced whole (kept with --no-clobber, and with
// --update when it is at least as new as its source); an input of the run
// is never replaced. Import keeps a record of what it made in each
// directory (source_record.h) and replaces only its own icons of the same
// picture: every other file is kept, and the new icon gets a free name.
// --dry-run chooses every name as a real run would and writes nothing.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/output_directory.h"
#include "app/tools/progress_line.h"
#include "app/tools/source_record.h"
#include "app/tools/taken_names.h"
#include "app/tools/tool_options.h"

namespace icondeck::subcommand {

// What a tool made of one input.
struct Output {
    std::vector<std::uint8_t> bytes;
    std::string directory;  // the input's own, for a run without -o
    std::string base;       // the 8.3 base name the input shows
    std::string extension;  // as written: "BAX", "ICO", "png"
    // A deck file (.ICO, .BAX), named as the file services name files; else
    // a picture outside the deck, whose name counts case as Linux does.
    bool deck = true;
    // Recorded in the directory's source record (import).
    bool recorded = false;
};

// The reader of the list -v writes has gone: the run stops.
struct BrokenPipe {};

// Whether an output need not be made at all: it is kept, as Write would
// keep it, or it cannot be told before the sources ahead of it are done.
enum class Foresight { Kept, Made, Unknown };

class RunOutputs {
  public:
    // Reports go to stderr in the place of the run's progress line.
    RunOutputs(const ToolOptions& options, ProgressLine& progress);
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Every input of the run, before the first output is written. Inputs
    // are told apart by the files they are (device and inode), whatever the
    // names or links they are reached by.
    // The caller keeps paths for the whole run; kStandardStream among them
    // is no file.
    void SetInputs(FileOperands paths) { input_paths_ = paths; }

    // Writes the output of source where the options send it. Throws Refusal.
    void Write(const std::string& source, const Output& output);
    // At the turn of a source whose output has no bytes: kept when Write
    // would keep it, else Refusal{failure}. A source that was not read
    // because Foresee found its output kept passes failure "".
    void Keep(const std::string& source, const Output& output, const std::string& failure);

    // What Write would do with source's output now, without doing it or
    // saying anything: a batch asks before it reads a source, so a kept
    // output costs no decoding. ahead: a source before this one with the
    // same ForesightKey is still under way; the answer is Unknown then, and
    // also for an output into another directory than the one the run is
    // writing into.
    Foresight Foresee(const std::string& source, const Output& output, bool ahead);
    // What two sources share when the name one of them takes can change
    // what Foresee says of the other: the name they want, or for import's
    // recorded icons the picture itself.
    std::string ForesightKey(const std::string& source, const Output& output) const;

    // Writes the source records the run changed; false after reporting one
    // that could not be written.
    bool Finish();

    std::size_t Written() const { return written_; }
    std::size_t Kept() const { return kept_; }

  private:
    // The directory written into now, with its record.
    struct Current {
        std::unique_ptr<OutputDirectory> directory;
        std::string shown;                     // as the user named it, for messages
        std::unique_ptr<SourceRecord> record;  // made at the first output that keeps one
    };

    // The name Choose finds for an output, and what taking it means.
    struct Choice {
        OutputTarget target;
        std::string upper;        // the name taken, in upper case
        int alias = -1;           // the alias number tried, -1 for the record's name
        std::string passed_over;  // the note of a name given, "" for none
    };

    // A choice Foresee found kept, in the directory it was found in.
    struct Foreseen {
        Choice choice;
        FileIdentity directory;
    };

    OutputDirectory& DirectoryFor(const std::string& path, const std::string& shown);
    bool SaveRecord();
    std::string SourcePath(const std::string& source) const;
    // Finds the name an output takes, and Take takes it for the run.
    Choice Choose(const std::string& source_path, const Output& output);
    void Take(const std::string& source, const Output& output, const Choice& choice);
    // Keeps an output as Foresee found it; false when it must be chosen anew.
    bool KeepForeseen(const std::string& source, const Output& output);
    // Whether the file at target stays, by -n and -u.
    bool KeepsExisting(const OutputTarget& target, const std::string& source);
    // Looks at every input once: what it is, and for -u when it changed.
    void KnowInputs();
    // The slot of the input at path, or the empty one where it would go.
    std::size_t InputSlot(std::string_view path) const;
    bool IsInput(const OutputTarget& target);
    // Writes output's bytes, or with unmade its reason none were made.
    void Settle(const std::string& source, const Output& output, const std::string* unmade);
    void SettleNamedFile(const std::string& source, const Output& output,
                         const std::string* unmade);
    // Within the directory's turn: writes output under choice, or keeps the
    // file there (false). Throws Refusal.
    bool MakeOrKeep(OutputDirectory& directory, const Choice& choice, const std::string& source,
                    const Output& output, const std::string* unmade);
    bool WriteTarget(OutputDirectory& directory, const OutputTarget& target, const Output& output,
                     const std::string& shown_path);
    void Tell(const std::string& line) const;

    const ToolOptions& options_;
    ProgressLine& progress_;
    std::string working_directory_;  // for the absolute paths of sources
    FileOperands input_paths_;
    bool inputs_known_ = false;
    std::vector<FileIdentity> inputs_;  // in order, for a binary search
    // For -u: when each input was last changed, by its place among the
    // inputs, found by its path through an open-addressed table of those
    // places (at most half full): a few bytes an input, no copy of a path.
    std::vector<timespec> input_changed_;
    std::vector<std::uint32_t> input_slots_;
    Current current_;
    // The upper-case names taken in each directory by this run.
    TakenNames taken_;
    // Per directory and wanted name, the alias number to try first: the
    // numbers below it are taken, so the n-th source of one name costs no
    // more than the first. A name with none tries its own name first; kept
    // only for names that have gone to an alias, so a batch of distinct
    // names holds none.
    std::map<std::pair<FileIdentity, std::string>, int> next_alias_;
    // The outputs Foresee found kept, by ForesightKey, until their turn.
    std::unordered_map<std::string, Foreseen> foreseen_;
    std::size_t written_ = 0;
    std::size_t kept_ = 0;
    bool records_whole_ = true;
};

}  // namespace icondeck::subcommand
