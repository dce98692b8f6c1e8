#include "app/tools/run_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/tools/progress_line.h"
#include "file_io/file_writes.h"
#include "file_io/whole_file.h"
#include "sys/dos_files/dos_names.h"

namespace icondeck::subcommand {

namespace {

void WriteToStandardOutput(const std::vector<std::uint8_t>& bytes) {
    if (const int error = file_io::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) {
        throw Refusal{std::string("standard output: ") + std::strerror(error)};
    }
}

}  // namespace

RunOutputs::~RunOutputs() {
    for (const auto& [name, fd] : directory_fds_) {
        if (fd >= 0) close(fd);
    }
}

void RunOutputs::AddInput(const std::string& path) {
    if (path == kStandardStream) return;
    const std::string directory = DirectoryOf(path);
    try {
        inputs_.insert({DirectoryIdentity(directory), path.substr(directory.size())});
    } catch (const Refusal&) {
        // No such directory: the input fails on its own turn, and no output
        // can land on it.
    }
}

bool RunOutputs::IsInput(const std::string& directory, const std::string& name) {
    return inputs_.count({DirectoryIdentity(directory), name}) > 0;
}

RunOutputs::Identity RunOutputs::DirectoryIdentity(const std::string& directory) {
    if (const auto it = directory_ids_.find(directory); it != directory_ids_.end()) {
        return it->second;
    }
    struct stat st;
    if (stat(directory.empty() ? "." : directory.c_str(), &st) != 0) {
        // A dry run makes no -o directory: one that is missing holds
        // nothing, and its outputs would all be new.
        if (options_.dry_run && errno == ENOENT) return {0, 0};
        throw Refusal{directory + ": " + std::strerror(errno)};
    }
    const Identity id{st.st_dev, st.st_ino};
    directory_ids_.emplace(directory, id);
    return id;
}

// The line -v adds for each file: on stdout, unless the output itself goes
// there.
void RunOutputs::Tell(const std::string& line) const {
    progress::Clear();
    if (options_.out_file == kStandardStream) {
        std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        std::printf("%s\n", line.c_str());
    }
}

RunOutputs::Place RunOutputs::Find(const Output& output, int& alias) {
    Place place;
    alias = 0;
    if (!options_.out_file.empty()) {
        // -o FILE: the name exactly as given.
        place.directory = DirectoryOf(options_.out_file);
        place.shown_directory = place.directory;
        place.name = options_.out_file.substr(place.directory.size());
        if (IsInput(place.directory, place.name)) {
            throw Refusal{options_.out_file + ": is an input of this run; not replaced"};
        }
        struct stat st;
        place.exists = lstat(options_.out_file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        return place;
    }
    place.directory = options_.out_dir.empty() ? output.directory : options_.out_dir;
    place.shown_directory = options_.out_dir.empty() ? output.directory : options_.out_dir_as_given;
    const Identity directory = DirectoryIdentity(place.directory);
    const std::string wanted = output.base + "." + output.extension;
    const auto first_free = next_alias_.find({directory, dos_names::UpperCase(wanted)});
    for (alias = first_free == next_alias_.end() ? 0 : first_free->second;; ++alias) {
        const std::string shown =
            alias == 0 ? wanted : dos_names::Alias(output.base, alias) + "." + output.extension;
        if (taken_.count({directory, dos_names::UpperCase(shown)}) > 0) continue;
        // The file services' view decides what counts as the same name: case
        // is ignored, so duck.ico is the DUCK.ICO this would make.
        const StoredFile stored = StoredName(place.directory, shown);
        if (stored.exists && IsInput(place.directory, stored.name)) continue;
        place.name = stored.name;
        place.exists = stored.exists;
        place.absent = stored.absent;
        place.shown = shown;
        return place;
    }
}

RunOutputs::Place RunOutputs::Choose(const std::string& source, const Output& output,
                                     const Place* foreseen) {
    int alias = 0;
    const std::string wanted = output.base + "." + output.extension;
    Place place;
    if (foreseen != nullptr && options_.out_file.empty()) {
        const Identity directory = DirectoryIdentity(foreseen->directory);
        const bool still_free =
            next_alias_.count({directory, dos_names::UpperCase(wanted)}) == 0 &&
            taken_.count({directory, dos_names::UpperCase(foreseen->shown)}) == 0;
        place = still_free ? *foreseen : Find(output, alias);
    } else {
        place = Find(output, alias);
    }
    if (!options_.out_file.empty()) return place;
    const Identity directory = DirectoryIdentity(place.directory);
    taken_.insert({directory, dos_names::UpperCase(place.shown)});
    next_alias_[{directory, dos_names::UpperCase(wanted)}] = alias + 1;
    if (alias > 0 && !options_.quiet) {
        ReportNote(source, "named " + place.shown + " (" + wanted +
                               " is taken by another file of this run)");
    }
    return place;
}

bool RunOutputs::KeepsExisting(const Place& place, const Output& output) const {
    if (!place.exists) return false;
    if (options_.no_clobber) return true;
    if (!options_.update || !output.source_time_known) return false;
    // As cp -u and make: an output at least as new as its source is kept.
    auto [at, opened_now] = directory_fds_.try_emplace(place.directory, -1);
    if (opened_now) {
        at->second = open(place.directory.empty() ? "." : place.directory.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat st;
    if (fstatat(at->second < 0 ? AT_FDCWD : at->second,
                (at->second < 0 ? place.directory + place.name : place.name).c_str(), &st,
                0) != 0) {
        return false;
    }
    const timespec& made = st.st_mtim;
    const timespec& source = output.source_time;
    return made.tv_sec > source.tv_sec ||
           (made.tv_sec == source.tv_sec && made.tv_nsec >= source.tv_nsec);
}

std::string RunOutputs::WantedKey(const Output& output) {
    if (!options_.out_file.empty()) return options_.out_file;
    const std::string directory = options_.out_dir.empty() ? output.directory : options_.out_dir;
    const Identity id = DirectoryIdentity(directory);
    return std::to_string(id.first) + ":" + std::to_string(id.second) + ":" +
           dos_names::UpperCase(output.base + "." + output.extension);
}

Foresight RunOutputs::Foresee(const Output& output, bool ahead, std::string* foreseen_name) {
    if (ahead) return Foresight::Unknown;
    if (!options_.no_clobber && !options_.update) return Foresight::Made;
    if (options_.out_file == kStandardStream) return Foresight::Made;
    int alias = 0;
    const Place place = Find(output, alias);
    if (!KeepsExisting(place, output)) return Foresight::Made;
    if (foreseen_name != nullptr) {
        *foreseen_name = place.directory + place.name;
        if (alias == 0) foreseen_[*foreseen_name] = place;
    }
    return Foresight::Kept;
}

void RunOutputs::Keep(const std::string& source, const Output& output,
                      const std::string& foreseen_name) {
    const auto found = foreseen_.find(foreseen_name);
    const Place place = Choose(source, output, found == foreseen_.end() ? nullptr : &found->second);
    if (found != foreseen_.end()) foreseen_.erase(found);
    if (place.directory + place.name != foreseen_name && !KeepsExisting(place, output)) {
        throw Refusal{place.shown_directory + place.name +
                      ": changed while the batch ran; not written (run again)"};
    }
    ++kept_;
    if (options_.verbose || options_.dry_run) {
        Tell(source + ": " + place.shown_directory + place.name + " exists; kept");
    }
}

void RunOutputs::Write(const std::string& source, const Output& output) {
    const bool listed = options_.verbose || options_.dry_run;
    if (options_.out_file == kStandardStream) {
        if (!options_.dry_run) WriteToStandardOutput(output.bytes);
        ++written_;
        if (listed) Tell(source + " -> standard output");
        return;
    }
    const Place place = Choose(source, output);
    const std::string shown_path = place.shown_directory + place.name;
    const auto kept = [&] {
        ++kept_;
        if (listed) Tell(source + ": " + shown_path + " exists; kept");
    };
    if (KeepsExisting(place, output)) return kept();
    if (options_.dry_run) {
        ++written_;
        return Tell(source + " -> " + shown_path);
    }
    std::string error;
    const auto result = file_io::WriteFileWhole(
        place.directory, place.name, output.bytes,
        options_.no_clobber ? file_io::Existing::Keep : file_io::Existing::Replace, error,
        place.absent ? file_io::Target::Absent : file_io::Target::Unknown);
    if (result == file_io::WriteResult::Exists) return kept();
    if (result == file_io::WriteResult::Failed) throw Refusal{shown_path + ": " + error};
    NoteWritten(place.directory, place.name);
    ++written_;
    if (listed) Tell(source + " -> " + shown_path);
}

}  // namespace icondeck::subcommand
