// What a start could not show is told where the user sees it. From a menu
// or a file manager stderr is no terminal and goes where nobody reads it, so
// there the same words also come in a message window: never a silent empty
// grid, never no window at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icondeck {

// Each line on stderr; when stderr is no terminal, all of them in one
// message window too. Empty lines are left out.
void TellOfStart(const std::vector<std::string>& lines);

// For a picture that the import tool makes a deck icon of (by its name: an
// icon of another kind, a PNG, SVG, BMP or GIF), the line that names the
// command, the path quoted for a shell: "icondeck: to make a deck icon of
// it: icondeck import 'my picture.png'". "" for any other file.
std::string ImportAdvice(std::string_view path);

}  // namespace icondeck
