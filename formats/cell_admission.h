// Which files a grid cell takes: the rule the browser's listing and the
// tools share, decided by the file's length alone.
#pragma once

#include <cstdint>

namespace icondeck {

// Whether a cell admits a file of that length: an icon with one 32 x 32,
// 16-colour image, or a .BAX memory image. Other files are passed over.
bool AdmittedLength(std::int32_t length);

}  // namespace icondeck
