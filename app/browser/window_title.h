// What the browser tells outside its screen: the window's title with the
// page shown, and the lines on stderr about what a listing passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser/browse_mode.h"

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
// Of the file the command line named, which its folder's listing does not
// show: "icondeck: FILE: not a file the deck shows: 1150 bytes (766 or 671
// expected)" for a length the deck does not admit (length_known), else
// "icondeck: FILE: not in its folder's listing"; a control character of FILE
// shown as "?".
std::string StartNotShownLine(std::string_view file, bool length_known, std::uintmax_t length);

}  // namespace icondeck
