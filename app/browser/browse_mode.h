// Which files a listing shows: the icons ("*.ICO") or the .BAX files made of
// them ("*.BAX").
#pragma once

namespace icondeck {

enum class BrowseMode { Ico, Bax };

}  // namespace icondeck
