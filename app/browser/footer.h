// The footer band: a page variant for each view and the end-of-list variant.
#pragma once

#include "app/browser/browse_mode.h"

namespace icondeck {

// The end-of-list variant when end_of_list, else the page variant of mode.
void DrawFooter(bool end_of_list, BrowseMode mode);

}  // namespace icondeck
