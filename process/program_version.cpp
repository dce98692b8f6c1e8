#include "process/process.h"

#ifndef ICONDECK_VERSION
#error "ICONDECK_VERSION (the project version) must be defined"
#endif

namespace icondeck::process {

std::string_view VersionLine() {
    return "icondeck " ICONDECK_VERSION "\n";
}

}  // namespace icondeck::process
