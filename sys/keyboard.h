// Key codes as the program sees them: one character for an ordinary key,
// character 0 and the scan code for an extended key, "" for none.
#pragma once

#include <string>

namespace icondeck {

// Asked from outside to end (window closed, SIGINT, SIGTERM, SIGHUP, a lost
// display): raised by the key waits and between the entries of a listing,
// and the program then ends as the ESC command does, with this exit status.
struct QuitRequest {
    int status;
};

// Raises QuitRequest when the window was closed or a signal asked to end.
// Cheap: long work calls it between its steps, so a request takes effect at
// once rather than when the work is done.
void ThrowIfQuitRequested();

// Takes one key if one is waiting; never blocks for long. A loop that keeps
// polling an empty buffer is put to sleep until the next event, so it holds
// no core. A request to end the program (window closed, signal) is raised
// from here as a QuitRequest.
std::string PollKey();

}  // namespace icondeck
