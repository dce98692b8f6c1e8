// The first listing's search, made on a thread of its own while the window
// opens: reading a large directory, and for a start at a file looking at
// every entry before it, takes about as long as opening the window, and
// neither needs the other. Only the search runs there (StartSearch, which
// paints nothing and reaches neither the window nor the keyboard); the
// program touches no file service until it has taken the search's result.
#pragma once

#include <future>
#include <string>
#include <thread>

#include "app/browser/browse_mode.h"
#include "app/browser/listing.h"

namespace icondeck {

class FirstSearch {
  public:
    // Begins the search of a listing of view, up to entry when it is not
    // empty. The thread takes no signal: they stay the window's to hear.
    FirstSearch(BrowseMode view, const std::string& entry);
    // A search not taken (the start failed or was ended first) is called off
    // and waited for.
    ~FirstSearch();
    FirstSearch(const FirstSearch&) = delete;
    FirstSearch& operator=(const FirstSearch&) = delete;

    // Waits for the search, the window refreshed and a request to end the
    // program heard meanwhile (which calls the search off), and hands over
    // its listing. A failure of the search is raised here, as the search
    // made in place would have raised it. Only once.
    Listing Take();

  private:
    BrowseMode view_;
    std::string entry_;
    std::promise<Listing> result_;
    std::future<Listing> taken_;
    std::jthread thread_;
};

}  // namespace icondeck
