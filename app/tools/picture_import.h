// One picture made an icon file: read, decoded and reduced, all that a
// decoding worker does with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/icon_reduction.h"

namespace icondeck {

// The largest picture file read.
constexpr std::size_t kLargestPictureFile = 64u << 20;  // bytes

// The picture at path ("-": standard input, whose bytes are given) into the
// bytes of its icon file. Throws what CurrentFailureReason() explains.
std::vector<std::uint8_t> ImportedIcon(const std::string& path,
                                       const std::vector<std::uint8_t>& given, Dither dither);

}  // namespace icondeck
