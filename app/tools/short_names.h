// The 8.3 base name import gives a picture, made from its file name alone,
// so the same picture always gets the same name whatever else is imported
// with it.
#pragma once

#include <string>
#include <string_view>

namespace icondeck::subcommand {

// The source's base name (its last extension dropped) made an 8.3 base. A
// name that fits is kept whole: upper case, each character outside the DOS
// set as '_'. A longer one is made of its words (runs of letters and
// digits), leaving out the generic ones ("application", "x", "vnd",
// "symbolic"): each word keeps its first letter, and the room left goes to
// the last words first, which are the ones that tell pictures of one theme
// apart: media-playback-start -> MPLSTART, x-office-spreadsheet -> OSPREADS.
std::string DosBaseName(std::string_view path);

}  // namespace icondeck::subcommand
