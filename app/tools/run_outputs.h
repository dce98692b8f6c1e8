// Where the outputs of one run go, and their writing. Each output takes the
// name its source shows in the deck; a name that an earlier output of the
// same run has taken in that directory goes to the next "~n" alias instead,
// so no output of a run replaces another, and the same sources in the same
// order get the same names from run to run. An output that exists from
// before the run is replaced whole (kept with --no-clobber); an input of
// the run is never replaced. Import keeps a record of what it made in each
// directory (source_record.h) and replaces only its own icons of the same
// picture: every other file is kept, and the new icon gets a free name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/output_directory.h"
#include "app/tools/progress_line.h"
#include "app/tools/source_record.h"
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
    void AddInput(const std::string& path);

    // Writes the output of source where the options send it. Throws Refusal.
    void Write(const std::string& source, const Output& output);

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

    OutputDirectory& DirectoryFor(const std::string& path, const std::string& shown);
    bool SaveRecord();
    OutputTarget Choose(const std::string& source, const std::string& source_path,
                        const Output& output);
    bool IsInput(const OutputTarget& target);
    bool WriteTarget(OutputDirectory& directory, const OutputTarget& target, const Output& output,
                     const std::string& shown_path);
    void WriteNamedFile(const std::string& source, const Output& output);
    void Tell(const std::string& line) const;

    const ToolOptions& options_;
    ProgressLine& progress_;
    std::string working_directory_;  // for the absolute paths of sources
    std::vector<std::string> input_paths_;
    bool inputs_known_ = false;
    std::set<FileIdentity> inputs_;
    Current current_;
    // The upper-case names taken in each directory by this run.
    std::set<std::pair<FileIdentity, std::string>> taken_;
    // Per directory and wanted name, the alias number to try first: the
    // numbers below it are taken, so the n-th source of one name costs no
    // more than the first.
    std::map<std::pair<FileIdentity, std::string>, int> next_alias_;
    std::size_t written_ = 0;
    std::size_t kept_ = 0;
    bool records_whole_ = true;
};

}  // namespace icondeck::subcommand
