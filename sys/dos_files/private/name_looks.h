// Looks at many names of one directory at once (a stat of each, never an
// opening), shared among a few threads when there are enough of them: a
// listing of a large directory learns which entries are still there, plain
// files, and their lengths, in a fraction of the time one thread takes.
//
// A survey looks at a whole directory ahead, on threads of its own, for a
// listing that will need every length at once (a start at the page of a
// file): once the directory's map has read the names, each is looked at
// while the map puts them in order and names them, and the looks asked for
// afterwards are answered from the survey. Only the first looks of the
// listing use it: a name answered from the survey was looked at once the
// listing had begun, as a look made then would have found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace icondeck::name_looks {

// What a look at one name found.
struct Look {
    bool present = false;  // something is there under the name
    bool plain = false;    // a regular file (a symbolic link is none)
    bool known = false;    // the look succeeded; when not, present is true
    std::int64_t length = -1;
};

// Looks at each name relative to the directory dir_fd, without following a
// symbolic link, into looks (as many as names). A name that is not there is
// absent; any other failure leaves it present but not known. places, when
// given, holds each name's place among the names offered to a survey (its
// position in the directory's map): while a survey of the same directory
// stands, a name it holds at that place is answered from its look (waiting
// for the survey to end first).
void LookAt(int dir_fd, std::span<const char* const> names, std::span<Look> looks,
            std::span<const std::size_t> places = {});

// Asks for a survey of the directory dir_fd (which stays the caller's), in
// place of any survey before; it begins when the directory's names are
// offered.
void WantSurvey(int dir_fd);
// Whether a survey asked for of the directory dir_fd waits for its names.
bool SurveyWanted(int dir_fd);
// The names a read of the directory dir_fd met, by their positions: the
// survey asked for of that directory begins with a copy of them. Without
// room or a thread to be had there is none.
void OfferNames(int dir_fd, std::span<const char* const> names);
// Drops the survey, stopping it when it still runs.
void EndSurvey();

}  // namespace icondeck::name_looks
