#include "app/browser_state.h"

namespace icondeck {

BrowserState Browser;

}  // namespace icondeck
