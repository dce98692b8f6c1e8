// The process services every program of the project starts with, window or
// not: the standard streams made safe, and the running program's own file,
// from which it finds its other parts (the browser program, the picture
// decoders' module) without letting outside input (PATH, the environment,
// the working directory) choose what runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace icondeck::process {

// First thing at start-up: any of descriptors 0 to 2 that is closed is opened
// on /dev/null, for reading only (an output to a stream that was closed fails
// as it would have), so that no file or display connection takes its number and
// receives what is meant for a standard stream; SIGPIPE is ignored, so that a
// write to a reader that went away fails and is dropped instead of ending
// the program.
void SecureStandardStreams();

// Writes text to stdout and flushes it: 0, or 1 after "icondeck: write
// error: reason" on stderr when stdout cannot take it (a full disk, a
// closed pipe).
int PrintToStdout(std::string_view text);

// What --version prints, the same for the command, its tools and the
// browser program: "icondeck VERSION" and a newline.
std::string_view VersionLine();

// The path of /proc/self/exe; nothing when the system cannot tell.
std::optional<std::string> ProgramPath();

// The directory part of a program path (up to, not including, its last '/';
// "" for the root).
std::string DirectoryOf(const std::string& program);

}  // namespace icondeck::process
