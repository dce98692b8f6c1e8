#include "app/tools/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/tools/failure_report.h"
#include "app/tools/path_directory.h"
#include "app/tools/progress_line.h"
#include "app/tools/tool_options.h"
#include "file_io/file_writes.h"
#include "file_io/whole_file.h"
#include "sys/dos_files/dos_names.h"
#include "sys/text_rules.h"

namespace icondeck::subcommand {

namespace {

void WriteToStandardOutput(const std::vector<std::uint8_t>& bytes) {
    if (const int error = file_io::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) {
        throw Refusal{std::string("standard output: ") + std::strerror(error)};
    }
}

const file_replacement::TargetStatus* Known(const OutputTarget& target) {
    return target.known ? &target.status : nullptr;
}

}  // namespace

RunOutputs::RunOutputs(const ToolOptions& options, ProgressLine& progress)
    : options_(options), progress_(progress) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) working_directory_ = cwd;
}

RunOutputs::~RunOutputs() = default;

void RunOutputs::AddInput(const std::string& path) {
    if (path != kStandardStream) input_paths_.push_back(path);
}

// The inputs' identities are looked up only once an output meets a file
// that is there already: a run into an empty directory needs none.
bool RunOutputs::IsInput(const OutputTarget& target) {
    if (!target.Plain()) return false;
    if (!inputs_known_) {
        inputs_known_ = true;
        for (const std::string& path : input_paths_) {
            struct stat st;
            // Followed: an input given as a link is read from its target.
            if (stat(path.c_str(), &st) == 0) inputs_.insert({st.st_dev, st.st_ino});
        }
    }
    return inputs_.count(target.identity) > 0;
}

// The line -v adds for each file: on stdout, unless the output itself goes
// there.
void RunOutputs::Tell(const std::string& line) const {
    progress_.Clear();
    const std::string shown = Printable(line);
    if (options_.out_file == kStandardStream) {
        std::fprintf(stderr, "%s\n", shown.c_str());
        return;
    }
    std::printf("%s\n", shown.c_str());
    // A reader that has gone (| head) ends the run at once: what is written
    // stays whole, and nothing more is made for nobody.
    if (std::fflush(stdout) != 0 && errno == EPIPE) throw BrokenPipe{};
}

bool RunOutputs::SaveRecord() {
    if (!current_.record) return true;
    const std::string shown = current_.shown + kSourceRecordName;
    const bool told = current_.record->Changed() && options_.verbose;
    std::string error;
    {
        // What other runs have recorded meanwhile is read and kept.
        const OutputDirectory::Turn turn(*current_.directory);
        error = current_.record->Save(*current_.directory);
    }
    const std::size_t icons = current_.record->Size();
    current_.record.reset();
    if (!error.empty()) {
        ReportFailure(progress_, shown, error);
        return false;
    }
    if (told) {
        Tell(shown + ": the names and sources of " + GroupedNumber(icons) + " icons");
    }
    return true;
}

OutputDirectory& RunOutputs::DirectoryFor(const std::string& path, const std::string& shown) {
    if (!current_.directory || current_.directory->Path() != path) {
        records_whole_ = SaveRecord() && records_whole_;
        current_.directory = std::make_unique<OutputDirectory>(path);
        current_.shown = shown;
    }
    const FileIdentity before = current_.directory->Identity();
    if (const int error = current_.directory->Refresh()) {
        throw Refusal{(shown.empty() ? "." : shown) + ": " + std::strerror(error)};
    }
    // The path leads to another directory now: its own record holds there.
    if (current_.directory->Identity() != before && current_.record) {
        current_.record->Pause();
        current_.record.reset();
    }
    return *current_.directory;
}

OutputTarget RunOutputs::Choose(const std::string& source, const std::string& source_path,
                                const Output& output) {
    OutputDirectory& directory = *current_.directory;
    const FileIdentity id = directory.Identity();
    SourceRecord* record = output.recorded ? current_.record.get() : nullptr;
    if (record != nullptr) {
        // An icon made of this very picture before keeps its name.
        if (const auto name = record->NameOf(source_path); name && taken_.count({id, *name}) == 0) {
            const OutputTarget target = directory.DeckTarget(*name);
            const bool free = target.known && !target.status.exists && !directory.Shown(*name);
            if ((target.Plain() && !IsInput(target)) || free) {
                const std::string wanted =
                    dos_names::UpperCase(output.base + "." + output.extension);
                if (*name != wanted && !options_.quiet) {
                    const bool this_run = taken_.count({id, wanted}) > 0;
                    ReportNote(progress_, source,
                               "named " + *name + " (" + output.base + "." + output.extension +
                                   " is taken by another file" +
                                   (this_run ? " of this run)" : ")"));
                }
                taken_.insert({id, *name});
                return target;
            }
        }
    }
    const std::string wanted = output.base + "." + output.extension;
    int& first_free = next_alias_[{id, dos_names::UpperCase(wanted)}];
    const char* passed_over = "another file of this run";
    for (int alias = first_free;; ++alias) {
        const std::string shown =
            alias == 0 ? wanted : dos_names::Alias(output.base, alias) + "." + output.extension;
        const std::string upper = dos_names::UpperCase(shown);
        if (taken_.count({id, upper}) > 0) continue;
        const OutputTarget target =
            output.deck ? directory.DeckTarget(shown) : directory.ExactTarget(shown);
        if (IsInput(target)) continue;
        if (record != nullptr) {
            // Anything at the name, or shown under it, that is not this
            // picture's own icon from before is somebody else's: kept.
            const bool occupied = !target.known || target.status.exists || directory.Shown(shown);
            const auto made_from = record->SourceOf(upper);
            if (occupied && !(target.Plain() && made_from && *made_from == source_path)) {
                if (alias == 0) passed_over = "another file";
                continue;
            }
        }
        taken_.insert({id, upper});
        first_free = alias + 1;
        if (alias > 0 && !options_.quiet) {
            ReportNote(progress_, source,
                       "named " + shown + " (" + wanted + " is taken by " + passed_over + ")");
        }
        return target;
    }
}

// -o FILE: the name exactly as given.
void RunOutputs::WriteNamedFile(const std::string& source, const Output& output) {
    const std::string& path = options_.out_file;
    OutputDirectory directory(DirectoryOf(path));
    if (const int error = directory.Refresh()) throw Refusal{path + ": " + std::strerror(error)};
    const OutputTarget target = directory.ExactTarget(path.substr(directory.Path().size()));
    if (IsInput(target)) throw Refusal{path + ": is an input of this run; not replaced"};
    if (options_.no_clobber && target.known && target.status.exists) {
        ++kept_;
        if (options_.verbose) Tell(source + ": " + path + " exists; kept");
        return;
    }
    std::string error;
    const auto result =
        file_io::WriteFileWhole(directory.Descriptor(), target.name, output.bytes,
                                options_.no_clobber ? file_replacement::Existing::Keep
                                                    : file_replacement::Existing::Replace,
                                error, Known(target));
    if (result == file_io::WriteResult::Exists) {
        ++kept_;
        if (options_.verbose) Tell(source + ": " + path + " exists; kept");
        return;
    }
    if (result == file_io::WriteResult::Failed) throw Refusal{path + ": " + error};
    ++written_;
    if (options_.verbose) Tell(source + " -> " + path);
}

void RunOutputs::Write(const std::string& source, const Output& output) {
    if (options_.out_file == kStandardStream) {
        WriteToStandardOutput(output.bytes);
        ++written_;
        if (options_.verbose) Tell(source + " -> standard output");
        return;
    }
    if (!options_.out_file.empty()) return WriteNamedFile(source, output);
    const bool own = options_.out_dir.empty();
    OutputDirectory& directory = DirectoryFor(own ? output.directory : options_.out_dir,
                                              own ? output.directory : options_.out_dir_as_given);
    const std::string source_path = source.front() == '/' || working_directory_.empty()
                                        ? source
                                        : working_directory_ + "/" + source;
    std::string shown_path;
    bool made = false;
    {
        // An import takes turns with the other runs recording in the same
        // directory, from the look at the record to the new icon's line in
        // it: no two take one name, and each sees the others' icons as
        // theirs. Nothing is printed on stdout within a turn, so a slow
        // reader of -v holds up no other run.
        std::optional<OutputDirectory::Turn> turn;
        if (output.recorded) {
            turn.emplace(directory);
            if (!current_.record) current_.record = std::make_unique<SourceRecord>();
            current_.record->CatchUp(directory);
        }
        const OutputTarget target = Choose(source, source_path, output);
        shown_path = current_.shown + target.name;
        made = WriteTarget(directory, target, output, shown_path);
        if (made && output.recorded) {
            current_.record->Record(directory, dos_names::UpperCase(target.name), source_path);
        }
    }
    if (!made) {
        ++kept_;
        if (options_.verbose) Tell(source + ": " + shown_path + " exists; kept");
        return;
    }
    ++written_;
    if (options_.verbose) Tell(source + " -> " + shown_path);
}

// Writes output at target; false when the file there is kept (-n).
// Throws Refusal.
bool RunOutputs::WriteTarget(OutputDirectory& directory, const OutputTarget& target,
                             const Output& output, const std::string& shown_path) {
    if (options_.no_clobber && target.known && target.status.exists) return false;
    std::string error;
    const auto result =
        file_io::WriteFileWhole(directory.Descriptor(), target.name, output.bytes,
                                options_.no_clobber ? file_replacement::Existing::Keep
                                                    : file_replacement::Existing::Replace,
                                error, Known(target));
    if (result == file_io::WriteResult::Exists) return false;
    if (result == file_io::WriteResult::Failed) throw Refusal{shown_path + ": " + error};
    directory.Written(target.name);
    return true;
}

bool RunOutputs::Finish() {
    records_whole_ = SaveRecord() && records_whole_;
    return records_whole_;
}

}  // namespace icondeck::subcommand
