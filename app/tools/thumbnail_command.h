// icondeck thumbnail --size N IN.BAX OUT.png: the picture a file manager
// shows for a .BAX file, the command its thumbnailer entry runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/run_outputs.h"

namespace icondeck {

extern const char kThumbnailHelp[];

// A file ("-": standard input) as the deck shows it, as PNG bytes: a .ICO
// file as the icon view shows it, any other as the .BAX view shows its
// block; enlarged by the largest whole number that keeps it within size x
// size, or shrunk until its longer side is size. A file the view refuses is
// refused in words. Throws what CurrentFailureReason() explains.
subcommand::Output ThumbnailFile(const std::string& path, int size);

// Writes the thumbnail of source into the file out itself ("-": standard
// output), made when missing: a client that made out, keeps it open and
// reads it through its own descriptor sees the picture. Refuses (Refusal)
// a link, anything but a plain file, and source itself.
void WriteThumbnail(const std::string& source, const std::string& out,
                    const std::vector<std::uint8_t>& png);

}  // namespace icondeck
