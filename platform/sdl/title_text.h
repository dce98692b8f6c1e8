// The text of the window's title as a title bar can show it.
#pragma once

#include <string>
#include <string_view>

namespace icondeck::platform::sdl {

// The name as valid UTF-8 that a title bar can show: a byte that does not
// begin a well-formed character, and any control character, becomes U+FFFD.
std::string ShowableName(std::string_view name);

}  // namespace icondeck::platform::sdl
