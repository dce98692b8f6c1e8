// icondeck thumbnail --size N IN.BAX OUT.png: the picture a file manager
// shows for a .BAX file, the command its thumbnailer entry runs.
#pragma once

#include <string>

#include "app/tools/run_outputs.h"

namespace icondeck {

extern const char kThumbnailHelp[];

// The block of a .BAX file ("-": standard input) as the .BAX view shows
// it, enlarged by the largest whole number that keeps it within size x size
// (at least 1), as PNG bytes. A file the .BAX view refuses is refused.
// Throws what CurrentFailureReason() explains.
subcommand::Output ThumbnailFile(const std::string& path, int size);

}  // namespace icondeck
