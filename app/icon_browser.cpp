#include "app/icon_browser.h"

namespace icondeck {

BrowserState Browser;

}  // namespace icondeck
