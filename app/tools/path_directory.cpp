/*
 * Cuts a path after its last '/', purely as text: a/b.png gives a/.
 */
#include "app/tools/path_directory.h"

namespace icondeck::subcommand {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace icondeck::subcommand
