// The directory part of a path name.
#pragma once

#include <string>

namespace icondeck::subcommand {

// The directory part of a path, with its trailing '/'; "" for none.
std::string DirectoryOf(const std::string& path);

}  // namespace icondeck::subcommand
