// Paints a .BAX file into a grid cell: load into a fresh buffer, put, release.
#pragma once

#include <cstdint>
#include <string_view>

namespace icondeck {

void PaintBaxCell(std::int16_t x, std::int16_t y, std::string_view name);

}  // namespace icondeck
