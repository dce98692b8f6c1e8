// The footer band: a page variant for each view and the end-of-list variant.
#pragma once

namespace icondeck {

void DrawFooter();

}  // namespace icondeck
