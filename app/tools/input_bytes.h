// Reading a tool's input file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icondeck::subcommand {

// An input file's bytes, read whole from the very file named ("-" is
// standard input). A file longer than largest is not read: too_large, with
// its length when it is known.
struct InputBytes {
    std::vector<std::uint8_t> bytes;
    bool too_large = false;
    std::uintmax_t length = 0;  // of a file too large; 0 for standard input
};
// Refuses (Refusal) what is missing, a directory, or no plain file.
InputBytes ReadInput(const std::string& path, std::size_t largest);

}  // namespace icondeck::subcommand
