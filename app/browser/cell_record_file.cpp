#include "app/browser/cell_record_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/browser/window_title.h"
#include "sys/dos_files/dos_names.h"
#include "sys/dos_files/file_services.h"
#include "sys/text_rules.h"

namespace icondeck {

namespace {

void Put16(std::uint8_t* at, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(u & 0xFF);
    at[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t Get16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

constexpr std::int16_t kRecordBytes = static_cast<std::int16_t>(CellRecord::kBytes);

}  // namespace

std::array<std::uint8_t, CellRecord::kBytes> CellRecord::Encode() const {
    std::array<std::uint8_t, kBytes> bytes{};
    Put16(&bytes[0], x);
    Put16(&bytes[2], y);
    Put16(&bytes[4], col);
    Put16(&bytes[6], row);
    std::copy(name.begin(), name.end(), bytes.begin() + 8);
    return bytes;
}

CellRecord CellRecord::Decode(const std::array<std::uint8_t, kBytes>& bytes) {
    CellRecord record;
    record.x = Get16(&bytes[0]);
    record.y = Get16(&bytes[2]);
    record.col = Get16(&bytes[4]);
    record.row = Get16(&bytes[6]);
    std::copy(bytes.begin() + 8, bytes.end(), record.name.begin());
    return record;
}

void CellRecord::SetName(std::string_view base_name) {
    name.fill(' ');
    std::copy_n(base_name.begin(), std::min(base_name.size(), name.size()), name.begin());
}

std::string CellRecord::BaseName() const {
    return RightTrim(std::string_view(name.data(), name.size()));
}

namespace CellRecordFile {

namespace {

// Where this run's record file is: made by Create, gone with Delete. An
// ending asked for before the first listing has made one has nothing of its
// own to remove, and need not look at the directory at all. A directory
// that takes no new file, or whose record file another copy of the program
// holds, has it elsewhere, without a name.
enum class Place { None, InDirectory, Elsewhere };
Place place = Place::None;
// Why the directory takes no new file, as of the last Create; "" when it does.
std::string refusal;
// What made the records go elsewhere has been said on stderr.
bool refusal_said = false;
bool sharing_said = false;

// "icondeck: DIR: what", one line on stderr.
void SayOfDirectory(const std::string& what) {
    // The directory's name reaches a terminal: none of its control
    // characters may act there.
    const std::string line = Printable("icondeck: " + DirectoryLabel() + ": " + what);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void KeepElsewhere() {
    OpenUnnamedFile(kFileNumber, kRecordBytes);
    place = Place::Elsewhere;
}

// The record file under its name in the directory, a leftover from a run
// that ended in an error removed first. Asking before deleting keeps a
// missing file from raising 53, and neither call touches the directory
// search of the listing under way. False, with nothing changed, when
// another copy of the program holds the name, also one that took it since
// it was asked about.
bool MadeInDirectory() {
    if (HeldByAnotherProcess(kName)) return false;
    try {
        if (FileExists(kName)) DeleteFiles(kName);
        // The file is this process's scratch file: nobody else reads it.
        OpenPrivateFile(kName, kFileNumber, kRecordBytes);
    } catch (const RunTimeError&) {
        if (HeldByAnotherProcess(kName)) return false;
        throw;
    }
    place = Place::InDirectory;
    return true;
}

}  // namespace

void Create() {
    // A directory that takes no new file (a read-only disk, one the program
    // may not write) is browsed all the same: the records are kept in a
    // private file outside it, and no conversion is offered there. Why is
    // said once.
    refusal = DirectoryWriteRefusal();
    if (!refusal.empty()) {
        if (!refusal_said) SayOfDirectory(refusal + "; .BAX files cannot be written here");
        refusal_said = true;
        return KeepElsewhere();
    }
    if (MadeInDirectory()) return;
    // Another copy of the program browsing this directory holds its record
    // file: this one keeps its records apart, and both go on. Each .BAX is
    // written whole under a temporary name and renamed into place, so one
    // converted in both windows is whole, from one or the other.
    if (!sharing_said) {
        SayOfDirectory(
            "another icondeck is browsing this directory; this one keeps its records "
            "elsewhere");
    }
    sharing_said = true;
    KeepElsewhere();
}

bool SavesRefused() {
    return !refusal.empty();
}

void Append(const CellRecord& record) {
    const auto bytes = record.Encode();
    WriteBlock(kFileNumber, std::nullopt, bytes.data(), CellRecord::kBytes);
}

std::int32_t Count() {
    return FileLength(kFileNumber) / kRecordBytes;
}

CellRecord Read(std::int32_t k) {
    std::array<std::uint8_t, CellRecord::kBytes> bytes{};
    ReadBlock(kFileNumber, k, bytes.data(), CellRecord::kBytes);
    CellRecord record = CellRecord::Decode(bytes);
    // The name comes back from the disk, where anyone with access may have
    // changed it; a file is made under it only while it is a bare DOS base
    // name (no drive, no directory, no extension). It is upper-cased as the
    // directory's names are, so that two spellings of one 8.3 name never
    // make two files.
    const std::string name = record.BaseName();
    if (name.find('.') != std::string::npos) throw RunTimeError(ErrorNumber::BadFileName);
    CheckDosName(name);
    record.SetName(dos_names::UpperCase(name));
    return record;
}

void Close() {
    CloseFiles({kFileNumber});
}

void Delete() {
    // A record file kept elsewhere has no name: its closing removed it.
    if (place != Place::Elsewhere) DeleteFiles(kName);
    place = Place::None;
}

bool Made() {
    return place != Place::None;
}

void Reset() {
    Close();
    Delete();
    Create();
}

}  // namespace CellRecordFile

}  // namespace icondeck
