#include "app/tools/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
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

constexpr std::uint32_t kNoInput = UINT32_MAX;

// The order the inputs' identities are searched in: the inode first, which
// nearly always tells two apart at once.
bool InodeFirst(const FileIdentity& a, const FileIdentity& b) {
    return a.ino != b.ino ? a.ino < b.ino : a.dev < b.dev;
}
constexpr std::size_t kFewestInputSlots = 64;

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

// The inputs' identities are looked up only once an output meets a file
// that is there already: a run into an empty directory needs none.
void RunOutputs::KnowInputs() {
    if (inputs_known_) return;
    inputs_known_ = true;
    inputs_.reserve(input_paths_.size());
    if (options_.update) {
        input_changed_.resize(input_paths_.size());
        input_slots_.assign(std::max(kFewestInputSlots, std::bit_ceil(2 * input_paths_.size())),
                            kNoInput);
    }
    for (std::size_t i = 0; i < input_paths_.size(); ++i) {
        const char* path = input_paths_[i];
        if (path == kStandardStream) continue;
        struct stat st;
        // Followed: an input given as a link is read from its target.
        if (stat(path, &st) != 0) continue;
        inputs_.push_back({st.st_dev, st.st_ino});
        if (options_.update) {
            // A path given twice is known by its last look.
            input_changed_[i] = st.st_mtim;
            input_slots_[InputSlot(path)] = static_cast<std::uint32_t>(i);
        }
    }
    std::sort(inputs_.begin(), inputs_.end(), InodeFirst);
    inputs_.erase(std::unique(inputs_.begin(), inputs_.end()), inputs_.end());
}

std::size_t RunOutputs::InputSlot(std::string_view path) const {
    const std::size_t mask = input_slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(path)&mask;
    while (input_slots_[slot] != kNoInput &&
           std::string_view(input_paths_[input_slots_[slot]]) != path) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool RunOutputs::IsInput(const OutputTarget& target) {
    if (!target.Plain()) return false;
    KnowInputs();
    return std::binary_search(inputs_.begin(), inputs_.end(), target.identity, InodeFirst);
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
    std::size_t icons = 0;
    {
        // What other runs have recorded meanwhile is read and kept.
        const OutputDirectory::Turn turn(*current_.directory);
        error = current_.record->Save(*current_.directory, icons);
    }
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
        // A dry run makes no -o directory: one that is missing holds
        // nothing, and every output into it would be new.
        if (!options_.dry_run || error != ENOENT) {
            throw Refusal{(shown.empty() ? "." : shown) + ": " + std::strerror(error)};
        }
    }
    // The path leads to another directory now: its own record holds there.
    if (current_.directory->Identity() != before && current_.record) {
        current_.record->Pause();
        current_.record.reset();
    }
    return *current_.directory;
}

std::string RunOutputs::SourcePath(const std::string& source) const {
    if (source.front() == '/' || working_directory_.empty()) return source;
    std::string path;
    path.reserve(working_directory_.size() + 1 + source.size());
    return path.append(working_directory_).append(1, '/').append(source);
}

RunOutputs::Choice RunOutputs::Choose(const std::string& source_path, const Output& output) {
    OutputDirectory& directory = *current_.directory;
    const FileIdentity id = directory.Identity();
    const std::string wanted = output.base + "." + output.extension;
    const std::string wanted_upper = dos_names::UpperCase(wanted);
    SourceRecord* record = output.recorded ? current_.record.get() : nullptr;
    if (record != nullptr) {
        // An icon made of this very picture before keeps its name.
        if (const auto name = record->NameOf(source_path); name && !taken_.Contains(id, *name)) {
            OutputTarget target = directory.DeckTarget(*name);
            const bool free = target.known && !target.status.exists && !directory.Shown(*name);
            if ((target.Plain() && !IsInput(target)) || free) {
                Choice choice{std::move(target), *name, -1, ""};
                if (*name != wanted_upper) {
                    const bool this_run = taken_.Contains(id, wanted_upper);
                    choice.passed_over = "named " + *name + " (" + wanted +
                                         " is taken by another file" +
                                         (this_run ? " of this run)" : ")");
                }
                return choice;
            }
        }
    }
    const auto first_free = next_alias_.find({id, wanted_upper});
    const char* passed_over = "another file of this run";
    for (int alias = first_free == next_alias_.end() ? 0 : first_free->second;
         alias <= dos_names::kLastAlias; ++alias) {
        const std::string shown =
            alias == 0 ? wanted : dos_names::Alias(output.base, alias) + "." + output.extension;
        const std::string upper = dos_names::UpperCase(shown);
        if (taken_.Contains(id, upper)) continue;
        OutputTarget target =
            output.deck ? directory.DeckTarget(shown) : directory.ExactTarget(shown);
        if (IsInput(target)) continue;
        if (record != nullptr) {
            // A folder that may be read but not searched hides what is at
            // every name: none can be told free, so none is tried further.
            if (!target.known && target.error != 0) {
                throw Refusal{current_.shown + shown + ": " + std::strerror(target.error)};
            }
            // Anything at the name, or shown under it, that is not this
            // picture's own icon from before is somebody else's: kept.
            const bool occupied = !target.known || target.status.exists || directory.Shown(shown);
            const auto made_from = record->SourceOf(upper);
            if (occupied && !(target.Plain() && made_from && *made_from == source_path)) {
                if (alias == 0) passed_over = "another file";
                continue;
            }
        }
        Choice choice{std::move(target), upper, alias, ""};
        if (alias > 0) {
            choice.passed_over =
                "named " + shown + " (" + wanted + " is taken by " + passed_over + ")";
        }
        return choice;
    }
    throw Refusal{current_.shown + wanted + ": every short name made from it is taken"};
}

void RunOutputs::Take(const std::string& source, const Output& output, const Choice& choice) {
    const FileIdentity id = current_.directory->Identity();
    taken_.Insert(id, choice.upper);
    // The own name just taken is skipped as taken, which is what a next
    // alias of 1 would do.
    if (choice.alias == 0) {
        next_alias_.erase({id, choice.upper});
    } else if (choice.alias > 0) {
        next_alias_[{id, dos_names::UpperCase(output.base + "." + output.extension)}] =
            choice.alias + 1;
    }
    if (!choice.passed_over.empty() && !options_.quiet) {
        ReportNote(progress_, source, choice.passed_over);
    }
}

bool RunOutputs::KeepsExisting(const OutputTarget& target, const std::string& source) {
    if (!target.known || !target.status.exists) return false;
    if (options_.no_clobber) return true;
    if (!options_.update || !target.Plain()) return false;
    // The inputs were looked at once, which told when each was changed; a
    // source that cannot be looked at fails on its own turn.
    KnowInputs();
    const std::uint32_t input = input_slots_[InputSlot(source)];
    if (input == kNoInput) return false;
    // As cp -u and make: an output at least as new as its source is kept.
    const timespec& made = target.modified;
    const timespec& changed = input_changed_[input];
    return made.tv_sec > changed.tv_sec ||
           (made.tv_sec == changed.tv_sec && made.tv_nsec >= changed.tv_nsec);
}

std::string RunOutputs::ForesightKey(const std::string& source, const Output& output) const {
    if (!options_.out_file.empty()) return options_.out_file;
    // A recorded output is kept only where the record gives its very
    // picture the file at the name, which no other picture of the run
    // takes: only the same picture given twice can change the answer.
    if (output.recorded) return SourcePath(source);
    const std::string& directory = options_.out_dir.empty() ? output.directory : options_.out_dir;
    return directory + '\n' + dos_names::UpperCase(output.base + "." + output.extension);
}

Foresight RunOutputs::Foresee(const std::string& source, const Output& output, bool ahead) {
    if (ahead) return Foresight::Unknown;
    if (!options_.no_clobber && !options_.update) return Foresight::Made;
    if (options_.out_file == kStandardStream) return Foresight::Made;
    if (!options_.out_file.empty()) {
        OutputDirectory directory(DirectoryOf(options_.out_file));
        if (directory.Refresh() != 0) return Foresight::Made;
        const OutputTarget target =
            directory.ExactTarget(options_.out_file.substr(directory.Path().size()));
        return !IsInput(target) && KeepsExisting(target, source) ? Foresight::Kept
                                                                 : Foresight::Made;
    }
    const bool own = options_.out_dir.empty();
    const std::string& path = own ? output.directory : options_.out_dir;
    // The record and the names of the directory written into now are the
    // ones this source's turn will meet; another directory's are not read
    // before the run gets there.
    if (!current_.directory) {
        DirectoryFor(path, own ? output.directory : options_.out_dir_as_given);
    } else if (current_.directory->Path() != path) {
        return Foresight::Unknown;
    }
    // The map and the record are as of the last turn, and hold the run's
    // own files: only another process's change since is not seen, as none
    // is between this look and the source's turn.
    if (output.recorded && !current_.record) {
        const OutputDirectory::Turn turn(*current_.directory);
        current_.record = std::make_unique<SourceRecord>();
        current_.record->CatchUp(*current_.directory);
    }
    std::string source_path = SourcePath(source);
    Choice choice = Choose(source_path, output);
    if (!KeepsExisting(choice.target, source)) return Foresight::Made;
    const FileIdentity id = current_.directory->Identity();
    // A recorded output's key is its source's path (ForesightKey: there is
    // no -o FILE here).
    foreseen_[output.recorded ? std::move(source_path) : ForesightKey(source, output)] = {
        std::move(choice), id};
    return Foresight::Kept;
}

bool RunOutputs::KeepForeseen(const std::string& source, const Output& output) {
    const auto found = foreseen_.find(ForesightKey(source, output));
    if (found == foreseen_.end()) return false;
    const Foreseen foreseen = std::move(found->second);
    foreseen_.erase(found);
    // Nothing of the run can have taken the name since, but the directory
    // the path leads to may be another now.
    const FileIdentity id = current_.directory->Identity();
    if (foreseen.directory != id || taken_.Contains(id, foreseen.choice.upper)) return false;
    Take(source, output, foreseen.choice);
    ++kept_;
    if (options_.verbose || options_.dry_run) {
        Tell(source + ": " + current_.shown + foreseen.choice.target.name + " exists; kept");
    }
    return true;
}

// -o FILE: the name exactly as given.
void RunOutputs::SettleNamedFile(const std::string& source, const Output& output,
                                 const std::string* unmade) {
    const std::string& path = options_.out_file;
    OutputDirectory directory(DirectoryOf(path));
    if (const int error = directory.Refresh();
        error != 0 && (!options_.dry_run || error != ENOENT)) {
        throw Refusal{path + ": " + std::strerror(error)};
    }
    const OutputTarget target = directory.ExactTarget(path.substr(directory.Path().size()));
    if (IsInput(target)) throw Refusal{path + ": is an input of this run; not replaced"};
    const bool listed = options_.verbose || options_.dry_run;
    const auto kept = [&] {
        ++kept_;
        if (listed) Tell(source + ": " + path + " exists; kept");
    };
    if (KeepsExisting(target, source)) return kept();
    if (unmade != nullptr) {
        throw Refusal{unmade->empty()
                          ? path + ": changed while the batch ran; not written (run again)"
                          : *unmade};
    }
    if (options_.dry_run) {
        ++written_;
        return Tell(source + " -> " + path);
    }
    if (!WriteTarget(directory, target, output, path)) return kept();
    ++written_;
    if (listed) Tell(source + " -> " + path);
}

void RunOutputs::Settle(const std::string& source, const Output& output,
                        const std::string* unmade) {
    // Without -n and -u nothing is kept: a failure is told as it is.
    if (unmade != nullptr && !unmade->empty() && !options_.no_clobber && !options_.update) {
        throw Refusal{*unmade};
    }
    const bool listed = options_.verbose || options_.dry_run;
    if (options_.out_file == kStandardStream) {
        if (unmade != nullptr) throw Refusal{*unmade};
        if (!options_.dry_run) WriteToStandardOutput(output.bytes);
        ++written_;
        if (listed) Tell(source + " -> standard output");
        return;
    }
    if (!options_.out_file.empty()) return SettleNamedFile(source, output, unmade);
    const bool own = options_.out_dir.empty();
    OutputDirectory& directory = DirectoryFor(own ? output.directory : options_.out_dir,
                                              own ? output.directory : options_.out_dir_as_given);
    // An output found kept before its source was read is taken as found.
    if (unmade != nullptr && unmade->empty() && KeepForeseen(source, output)) return;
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
        const Choice choice = Choose(SourcePath(source), output);
        shown_path = current_.shown + choice.target.name;
        made = MakeOrKeep(directory, choice, source, output, unmade);
    }
    if (!made) {
        ++kept_;
        if (listed) Tell(source + ": " + shown_path + " exists; kept");
        return;
    }
    ++written_;
    if (listed) Tell(source + " -> " + shown_path);
}

bool RunOutputs::MakeOrKeep(OutputDirectory& directory, const Choice& choice,
                            const std::string& source, const Output& output,
                            const std::string* unmade) {
    const OutputTarget& target = choice.target;
    const bool keeps = KeepsExisting(target, source);
    if (unmade != nullptr && !keeps && !unmade->empty()) throw Refusal{*unmade};
    Take(source, output, choice);
    if (keeps) return false;
    const std::string shown_path = current_.shown + target.name;
    if (unmade != nullptr) {
        throw Refusal{shown_path + ": changed while the batch ran; not written (run again)"};
    }
    if (options_.dry_run) return true;
    if (!WriteTarget(directory, target, output, shown_path)) return false;
    if (output.recorded) {
        current_.record->Record(directory, dos_names::UpperCase(target.name), SourcePath(source));
    }
    return true;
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

void RunOutputs::Write(const std::string& source, const Output& output) {
    Settle(source, output, nullptr);
}

void RunOutputs::Keep(const std::string& source, const Output& output, const std::string& failure) {
    Settle(source, output, &failure);
}

bool RunOutputs::Finish() {
    records_whole_ = SaveRecord() && records_whole_;
    return records_whole_;
}

}  // namespace icondeck::subcommand
