// A FILE operand found by the file it is. The path is followed to the file
// itself (through any link); that file's directory becomes the current one,
// and the file is looked up there through the directory's name map by its
// stored name, so browsing begins at the page that holds it whatever the
// name it is shown under: its own short name, a "~n" alias, or the alias of
// one of two names that differ only in case.
#pragma once

#include <optional>
#include <string>

#include "app/browser/icon_browser.h"

namespace icondeck {

// Empty when the file is one the listing admits: its directory is then the
// current one, and start holds the view of its kind and its name as the
// listing shows it. Otherwise why it is not shown, in words ("not 766 or 671
// bytes long, so the deck does not show it").
std::optional<std::string> EnterStartFile(const char* path, BrowseStart& start);

}  // namespace icondeck
