// The icon browser's entry: start-up, then listings until the program ends.
#pragma once

namespace icondeck {

// Start-up, title bar, then listings until ESC or a run-time error.
[[noreturn]] void IconBrowser();

}  // namespace icondeck
