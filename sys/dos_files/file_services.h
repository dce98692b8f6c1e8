// DOS-style file services on a POSIX directory: one directory search by 8.3
// wild-card pattern, files opened under small numbers and read or written in
// blocks, and the slot of the memory-image save and load. Every failure is a
// RunTimeError with the number the DOS services would give.
//
// This is the one header callers include. Behind it, one file per concern:
// directory_search.cpp (the search, deletion, existence), open_files.cpp
// (numbered files, the image slot, block reads and writes), share_locks.*
// (holds against other processes), file_names.* (checking and resolving
// names), dos_errors.* (system errors to error numbers) and
// directory_names.* (the per-directory name maps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/run_time_error.h"

namespace icondeck {

using FileNumber = int;

enum class FileMode { Bytes, Records, Output, Input };

// Record length argument meaning "none given".
constexpr std::int16_t kNoRecordLength = -1;

// Asked between the batches of a long directory read, so that a listing of
// a large directory need not run to its end: it ends the read by raising
// (the browser raises its request to end the program). The directory is then
// read afresh at its next use. Null: the read always goes on.
using StopCheck = void (*)();

// First matching plain file of the current directory, upper case, or "".
// Plain files come in name order (dos_names::InNameOrder of their real
// names). A directory that does not exist lists nothing; one that exists
// but cannot be read fails with its error.
std::string FindFirst(std::string_view pattern, StopCheck stop = nullptr,
                      const Where& where = Where::current());
// Next matching name, or "". Error 5 without an active search; the error of
// the directory when it can no longer be read.
std::string FindNext(StopCheck stop = nullptr, const Where& where = Where::current());

// A file the search answered with, and its length as the search's own look
// at it found it (-1 when that look could not tell): enough for a listing to
// admit it by its length without opening it.
struct ListedFile {
    std::string name;
    std::int64_t length = -1;
};
// The length of the file that the last FindFirst or FindNext answered with,
// as in ListedFile; -1 after an answer of "".
std::int64_t FoundLength();
// Up to most further files of the search into files, as FindNext would
// answer them one by one: the directory's changes are taken in once for all
// of them, and the looks at them are made together, never opening a file.
// Fewer than most once the search has run dry, which ends it as FindNext's
// "" does. Error 5 without an active search.
void FindNextFiles(std::vector<ListedFile>& files, std::size_t most, StopCheck stop = nullptr,
                   const Where& where = Where::current());

// For a search that will need the length of every file at once (a start
// at the page of a file): the current directory's files are looked at from
// now on, on threads of their own, while the program goes on, and the
// FindNextFiles of the next search take the lengths those looks found. A
// later FindFirst, or EndLookingAhead, drops them. Without a thread to be
// had, nothing is looked at ahead.
void LookAheadAtFiles();
void EndLookingAhead();

// Names are 8.3 names (error 64 otherwise), optionally after the drive "C:"
// and a directory part.
void OpenFile(std::string_view name, FileNumber number, FileMode mode, std::int16_t length,
              const Where& where = Where::current());
// A Records opening of this process's scratch file: when it has to be
// created, it is readable and writable by its owner alone.
void OpenPrivateFile(std::string_view name, FileNumber number, std::int16_t length,
                     const Where& where = Where::current());
// A Records opening of a scratch file that has no name: made outside the
// current directory (in $XDG_RUNTIME_DIR, else the temporary directory),
// readable and writable by this process alone, and gone once it is closed.
// For a directory that takes no new file.
void OpenUnnamedFile(FileNumber number, std::int16_t length, const Where& where = Where::current());
// Why the current directory takes no new file, in the system's words
// ("Read-only file system", "Permission denied"), or "" when it does.
std::string DirectoryWriteRefusal(const Where& where = Where::current());
// Whether another process holds the named plain file of the directory in
// any way (another copy of the program browsing it holds its record file).
bool HeldByAnotherProcess(std::string_view name, const Where& where = Where::current());
// Opens a file that the directory search has just named, for reading blocks
// as a Bytes file, held against writers but not against other readers. It
// never creates a file: false, with nothing opened, when the name no longer
// leads to a plain file (it has vanished since the search).
bool OpenListedFile(std::string_view name, FileNumber number,
                    const Where& where = Where::current());
std::int32_t FileLength(FileNumber number, const Where& where = Where::current());
// position counts from 1 (a record number for Records, a byte number for
// Bytes); nullopt uses the current position.
void ReadBlock(FileNumber number, std::optional<std::int32_t> position, void* destination,
               std::uint16_t count, const Where& where = Where::current());
void WriteBlock(FileNumber number, std::optional<std::int32_t> position, const void* source,
                std::uint16_t count, const Where& where = Where::current());
// Closes the listed numbers that are open; an empty list closes every file,
// the memory-image slot included (an unfinished Output image is dropped).
void CloseFiles(std::initializer_list<FileNumber> numbers);
void DeleteFiles(std::string_view name, const Where& where = Where::current());
// A name that the program did not make itself (read from a record or from
// disk) must be a bare 8.3 name of the DOS character set: no drive, no
// directory part. Error 64 otherwise.
void CheckDosName(std::string_view name, const Where& where = Where::current());
// Whether a plain file of that name (no wild cards) exists, found as the
// other services would find it; leaves the directory search alone.
bool FileExists(std::string_view name, const Where& where = Where::current());

// The memory-image slot: a file opened Output or Input by the .BAX save and
// load, with no number the caller sees. An Output image is written through
// the program's file replacer (file_io/file_replacement.h: a hidden
// temporary beside the named file, its permissions kept, flushed as the
// process's policy says); only FinishImageFile puts it in place of the named
// file, so the named file is never changed in place and never left half
// written.
void OpenImageFile(std::string_view name, FileMode mode, const Where& where = Where::current());
// Reads up to count bytes sequentially; returns how many arrived.
std::uint32_t ReadImageFile(void* destination, std::uint32_t count,
                            const Where& where = Where::current());
// Writes count bytes sequentially; a short write closes the slot and raises 61.
void WriteImageFile(const void* source, std::uint32_t count, const Where& where = Where::current());
// Ends the image file. An Output image is flushed to the disk and renamed over
// the named file; if that fails, the named file stays as it was and the
// temporary is removed.
void FinishImageFile(const Where& where = Where::current());
// Closes the slot; an Output image not finished is dropped, its temporary
// removed and the named file left as it was.
void CloseImageFile();

}  // namespace icondeck
