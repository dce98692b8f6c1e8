/*
 * Joins adjacent string literals at compile time, so the returned view never dangles.
 */
#include "platform/process.h"

#ifndef ICONDECK_VERSION
#error "ICONDECK_VERSION (the project version) must be defined"
#endif

namespace icondeck::platform {

std::string_view VersionLine() {
    return "icondeck " ICONDECK_VERSION "\n";
}

}  // namespace icondeck::platform
