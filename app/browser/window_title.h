// What the browser tells outside its screen: the window's title with the
// page shown, and the lines on stderr about what a listing passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/browser/browse_mode.h"
#include "sys/text_rules.h"  // Printable, for the lines on stderr

namespace icondeck {

// The directory browsed as a title names it: the last component of the
// current directory, "~" for the home directory, "/" for the root.
std::string DirectoryLabel();

// "icondeck — DIR — page P of N", "— .BAX page P of N" in the .BAX view, and
// "page P" while the count of pages is not known (page_count 0); with
// saves_refused, "— .BAX files cannot be written here" after it.
std::string PageTitle(std::string_view dir, BrowseMode view, int page, int page_count,
                      bool saves_refused = false);

// "icondeck: 3 .ICO files skipped, not 766 or 671 bytes: A.ICO, B.ICO, C.ICO"
// with ", ..." after the names when more were skipped than named.
std::string SkippedLine(int skipped, const std::vector<std::string>& names);
// "icondeck: DIR: no .ICO files of 766 or 671 bytes", a control character of
// DIR shown as "?".
std::string NothingToShowLine(std::string_view dir);

}  // namespace icondeck
