// The open-file table behind the numbered files and the memory-image slot:
// openings with their fall-backs and sharing rules, the current position,
// block reads and writes, closing. The verbs are those of file_services.h;
// this header adds what the directory search asks of the table.
#pragma once

#include <sys/types.h>

namespace icondeck::open_files {

// Whether any opening, numbered or the image slot, holds the file.
bool HoldsFile(dev_t dev, ino_t ino);

}  // namespace icondeck::open_files
