// The names the deck's directory listing gives a tool's inputs.
#pragma once

#include <memory>
#include <string>

#include "sys/dos_files/directory_names.h"

namespace icondeck::subcommand {

// An input file as the deck's directory listing shows it.
struct ShownFile {
    std::string directory;  // of the file itself (a symbolic link followed), "" the current one
    std::string shown;      // its upper-case 8.3 name or ~N alias: DUCK.ICO, FOLDER~1.ICO
    std::string base;       // the shown name before its first '.'
    std::string extension;  // after it, "" when there is none
};
// The names the listing gives the inputs of a run. The map of the inputs'
// directory is kept from one file to the next while the files stay in the
// same directory, so a batch looks each directory up once rather than once
// a file; only a map that hears of every change as it happens is kept (see
// directory_names::Directory::WatchedInPlace). Owned by one run: relative
// names mean something else once a later run starts elsewhere.
class InputNames {
  public:
    // The name the listing gives exactly the file at path, never a case
    // twin of it. Refuses (Refusal) a file hidden from the deck.
    ShownFile Resolve(const std::string& path);

  private:
    std::shared_ptr<directory_names::Directory> Map(const std::string& directory, int& error);

    std::string path_;
    std::shared_ptr<directory_names::Directory> map_;
};

}  // namespace icondeck::subcommand
