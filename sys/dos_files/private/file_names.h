// The names callers hand to the file services: checked as the file system
// would take them, split into a directory part and a last component, and led
// to the name the file really has in its directory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sys/dos_files/directory_names.h"
#include "sys/run_time_error.h"

namespace icondeck::file_names {

struct FileName {
    std::string directory;  // "" for the current directory
    std::string last;       // the last component, possibly empty
};

// Checks a name and splits it. Both separators are accepted; "C:" is the one
// drive (error 68 for another). Refused characters, and a last component
// that is not an 8.3 name (or, with wild cards, an 8.3 pattern), are error
// 64.
FileName Parse(std::string_view text, bool wild_cards, const Where& where);

bool HasWildCard(std::string_view text);

// The map of the name's directory; a directory part that cannot be opened
// fails with its error.
std::shared_ptr<directory_names::Directory> DirectoryOf(const FileName& name, const Where& where);

// The stored name that a reported name, alias or stored name leads to; the
// name itself when none is present.
std::string RealName(const directory_names::Directory& directory, const std::string& last);

// The stored name that creating or replacing last writes: the file stored
// under last in upper case (a case twin), never one that last is only an
// alias of; last itself when there is none.
std::string WrittenName(const directory_names::Directory& directory, const std::string& last);

}  // namespace icondeck::file_names
