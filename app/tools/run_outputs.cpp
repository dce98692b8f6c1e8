#include "app/tools/run_outputs.h"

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

RunOutputs::Place RunOutputs::Choose(const std::string& source, const Output& output) {
    Place place;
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
    int& first_free = next_alias_[{directory, dos_names::UpperCase(wanted)}];
    for (int alias = first_free;; ++alias) {
        const std::string shown =
            alias == 0 ? wanted : dos_names::Alias(output.base, alias) + "." + output.extension;
        if (taken_.count({directory, dos_names::UpperCase(shown)}) > 0) continue;
        // The file services' view decides what counts as the same name: case
        // is ignored, so duck.ico is the DUCK.ICO this would make.
        const StoredFile stored = StoredName(place.directory, shown);
        if (stored.exists && IsInput(place.directory, stored.name)) continue;
        taken_.insert({directory, dos_names::UpperCase(shown)});
        first_free = alias + 1;
        if (alias > 0 && !options_.quiet) {
            ReportNote(source,
                       "named " + shown + " (" + wanted + " is taken by another file of this run)");
        }
        place.name = stored.name;
        place.exists = stored.exists;
        place.absent = stored.absent;
        return place;
    }
}

void RunOutputs::Write(const std::string& source, const Output& output) {
    if (options_.out_file == kStandardStream) {
        WriteToStandardOutput(output.bytes);
        ++written_;
        if (options_.verbose) Tell(source + " -> standard output");
        return;
    }
    const Place place = Choose(source, output);
    const std::string shown_path = place.shown_directory + place.name;
    const auto kept = [&] {
        ++kept_;
        if (options_.verbose) Tell(source + ": " + shown_path + " exists; kept");
    };
    if (options_.no_clobber && place.exists) return kept();
    std::string error;
    const auto result = file_io::WriteFileWhole(
        place.directory, place.name, output.bytes,
        options_.no_clobber ? file_io::Existing::Keep : file_io::Existing::Replace, error,
        place.absent ? file_io::Target::Absent : file_io::Target::Unknown);
    if (result == file_io::WriteResult::Exists) return kept();
    if (result == file_io::WriteResult::Failed) throw Refusal{shown_path + ": " + error};
    NoteWritten(place.directory, place.name);
    ++written_;
    if (options_.verbose) Tell(source + " -> " + shown_path);
}

}  // namespace icondeck::subcommand
