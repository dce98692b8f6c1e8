// The numbers that a run-time error carries and what each one is called: one
// table for the report's message, for the line in words that follows it on
// stderr, and for the tools' failure lines. The number is what the user
// reads in the error report, so the values are fixed.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace icondeck {

enum class ErrorNumber : int {
    IllegalFunctionCall = 5,   // a service called in a state or with a value it refuses
    Overflow = 6,              // a number beyond the range it is to fit
    OutOfMemory = 7,           // a buffer could not be had
    DeviceFault = 25,          // the device reported a write fault
    BadFileNumber = 52,        // a file number out of range or not open; an empty name
    FileNotFound = 53,         // no such file, or an opening failing for an unlisted reason
    BadFileMode = 54,          // an operation the file's mode does not allow; a bad file image
    FileAlreadyOpen = 55,      // the number or the file is open already
    DeviceIoError = 57,        // any other failure reported by the disk
    BadRecordLength = 59,      // a block longer than the record length
    DiskFull = 61,             // a write that could not write the whole block
    InputPastEnd = 62,         // a source cut short while it was being read
    BadRecordNumber = 63,      // a position of 0 or less, or one too far out
    BadFileName = 64,          // a name the file system does not accept
    TooManyFiles = 67,         // no descriptor, no directory entry to spare
    DeviceUnavailable = 68,    // a drive that does not exist
    PermissionDenied = 70,     // held by another program; a write-protected disk
    DiskNotReady = 71,         // the drive is not ready
    DiskMediaError = 72,       // the medium cannot be read
    PathFileAccessError = 75,  // access refused
    PathNotFound = 76,         // the directory part of a name does not exist
};

constexpr int NumberOf(ErrorNumber number) {
    return static_cast<int>(number);
}

// A number the report writes as "Error NN occurred", and its words. Numbers
// that no service of this program raises have a message but no words.
struct ErrorEntry {
    int number;
    std::string_view words;  // "" when the program never raises the number
};

inline constexpr ErrorEntry kErrorTable[] = {
    {2, ""},
    {3, ""},
    {4, ""},
    {NumberOf(ErrorNumber::IllegalFunctionCall), "Illegal function call"},
    {NumberOf(ErrorNumber::Overflow), "Overflow"},
    {NumberOf(ErrorNumber::OutOfMemory), "Out of memory"},
    {9, ""},
    {10, ""},
    {11, ""},
    {13, ""},
    {14, ""},
    {16, ""},
    {19, ""},
    {20, ""},
    {24, ""},
    {NumberOf(ErrorNumber::DeviceFault), "Device fault"},
    {27, ""},
    {40, ""},
    {50, ""},
    {51, ""},
    {NumberOf(ErrorNumber::BadFileNumber), "Bad file number"},
    {NumberOf(ErrorNumber::FileNotFound), "File not found"},
    {NumberOf(ErrorNumber::BadFileMode), "Bad file mode"},
    {NumberOf(ErrorNumber::FileAlreadyOpen), "File already open"},
    {56, ""},
    {NumberOf(ErrorNumber::DeviceIoError), "Device I/O error"},
    {58, ""},
    {NumberOf(ErrorNumber::BadRecordLength), "Bad record length"},
    {NumberOf(ErrorNumber::DiskFull), "Disk full"},
    {NumberOf(ErrorNumber::InputPastEnd), "Input past end of file"},
    {NumberOf(ErrorNumber::BadRecordNumber), "Bad record number"},
    {NumberOf(ErrorNumber::BadFileName), "Bad file name"},
    {NumberOf(ErrorNumber::TooManyFiles), "Too many files"},
    {NumberOf(ErrorNumber::DeviceUnavailable), "Device unavailable"},
    {69, ""},
    {NumberOf(ErrorNumber::PermissionDenied), "Permission denied"},
    {NumberOf(ErrorNumber::DiskNotReady), "Disk not ready"},
    {NumberOf(ErrorNumber::DiskMediaError), "Disk media error"},
    {73, ""},
    {74, ""},
    {NumberOf(ErrorNumber::PathFileAccessError), "Path/File access error"},
    {NumberOf(ErrorNumber::PathNotFound), "Path not found"},
    {80, ""},
};

// Whether the report writes the number as "Error NN occurred"; every other
// number is an "Unprintable error".
constexpr bool HasReportMessage(int number) {
    for (const ErrorEntry& entry : kErrorTable) {
        if (entry.number == number) return true;
    }
    return false;
}

// The words of a number: its entry's, else "Unprintable error".
constexpr std::string_view ErrorWords(int number) {
    for (const ErrorEntry& entry : kErrorTable) {
        if (entry.number == number && !entry.words.empty()) return entry.words;
    }
    return "Unprintable error";
}

namespace error_table_checks {

constexpr bool Ascending() {
    for (std::size_t i = 1; i < std::size(kErrorTable); ++i) {
        if (kErrorTable[i - 1].number >= kErrorTable[i].number) return false;
    }
    return true;
}
static_assert(Ascending(), "one entry per number");
static_assert(std::size(kErrorTable) == 43, "the report has a message for 43 numbers");
// Every number a service raises has its words.
static_assert(ErrorWords(NumberOf(ErrorNumber::IllegalFunctionCall)) == "Illegal function call" &&
              ErrorWords(NumberOf(ErrorNumber::Overflow)) == "Overflow" &&
              ErrorWords(NumberOf(ErrorNumber::InputPastEnd)) == "Input past end of file" &&
              ErrorWords(NumberOf(ErrorNumber::PathNotFound)) == "Path not found");

}  // namespace error_table_checks

}  // namespace icondeck
