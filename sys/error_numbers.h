// The numbers that a run-time error carries, by what they mean. The number is
// what the user reads in the error report, so the values are fixed.
#pragma once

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

}  // namespace icondeck
