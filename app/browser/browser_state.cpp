#include "app/browser/browser_state.h"

namespace icondeck {

BrowserState Browser;

}  // namespace icondeck
