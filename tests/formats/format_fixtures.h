// Helpers of the format tests: the hand-written hex dumps under data/, the
// error number an operation raises, and icon files opened as the browse loop
// opens them.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sys/run_time_error.h"

namespace icondeck::format_test {

using Bytes = std::vector<std::uint8_t>;

// Reads a dump of lines "OFFSET: hh hh ..." (hexadecimal, offsets rising,
// gaps zero) closed by "END: length"; '#' starts a comment.
inline Bytes HexFixture(const std::string& name) {
    const std::string path = std::string(ICONDECK_SOURCE_DIR) + "/tests/formats/data/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path);
    Bytes bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string label = line.substr(0, colon);
        std::istringstream fields(line.substr(colon + 1));
        fields >> std::hex;
        if (label == "END") {
            std::size_t length = 0;
            fields >> length;
            if (length < bytes.size()) throw std::runtime_error("END before the data in " + name);
            bytes.resize(length);
            return bytes;
        }
        const std::size_t offset = std::stoul(label, nullptr, 16);
        if (offset < bytes.size()) throw std::runtime_error("offsets out of order in " + name);
        bytes.resize(offset);
        unsigned value = 0;
        while (fields >> value) {
            if (value > 0xFF) throw std::runtime_error("bad byte in " + name);
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    throw std::runtime_error("no END line in " + name);
}

// The run-time error number an operation raises, or none.
inline std::optional<int> ErrorOf(auto&& operation) {
    try {
        operation();
    } catch (const RunTimeError& e) {
        return e.Number();
    }
    return std::nullopt;
}

}  // namespace icondeck::format_test
