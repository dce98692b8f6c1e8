// The icon browser's entry: start-up, then listings until the program ends.
#pragma once

#include <string>

#include "app/browser/browse_mode.h"

namespace icondeck {

// Where browsing begins: the view of the first listing, and the directory
// entry whose page it shows first ("" for the first page).
struct BrowseStart {
    BrowseMode view = BrowseMode::Ico;
    std::string entry;
    // The picture only at whole multiples of 640 x 480 (--integer-scale).
    bool whole_scales_only = false;
};

// Start-up, title bar, then listings until ESC or a run-time error.
[[noreturn]] void IconBrowser(const BrowseStart& start = {});

}  // namespace icondeck
