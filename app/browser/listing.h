// One listing: a pass of the directory search over one pattern, and the pages
// it has shown so far, so that a page can be shown again from its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/browse_mode.h"

namespace icondeck {

// How a page ended: full (80 cells) or with the directory exhausted.
enum class PageEnd { Full, Exhausted };

// The entries whose cells a page showed, in cell order, and how it ended.
struct ListedPage {
    std::vector<std::string> entries;
    PageEnd end = PageEnd::Full;
};

struct Listing {
    BrowseMode view = BrowseMode::Ico;
    std::string pattern;
    // The entry the search has reached: the first candidate of the next new
    // page after those fetched ahead; empty once the search has run dry.
    std::string entry;
    // The length of entry's file as the search's look at it found it (-1
    // when it could not tell): what counting and skipping admit it by.
    std::int64_t entry_length = -1;
    // Admitted entries fetched from the search ahead of the pages, to count
    // the pages or to skip to a page; the next new page takes its cells from
    // them first, from ahead[ahead_taken] on. Each takes its cell whatever
    // its file has become meanwhile, so the pages are the ones counted.
    std::vector<std::string> ahead;
    std::size_t ahead_taken = 0;
    std::size_t AheadLeft() const { return ahead.size() - ahead_taken; }
    // The end-of-list state: the last page is shown after the search ran dry.
    bool end_of_list = false;
    // Every page shown so far, and which of them is on the screen.
    std::vector<ListedPage> pages;
    std::size_t shown = 0;
    // The console's scroll count when the page shown was painted.
    std::uint32_t painted_scrolls = 0;
    // .ICO files passed over for their length, with the first few names.
    int skipped = 0;
    std::vector<std::string> skipped_names;

    // Whether every page of the listing has been shown: the last one ended
    // with the entries.
    bool Complete() const { return !pages.empty() && pages.back().end == PageEnd::Exhausted; }
    // Whether every entry of the listing has been looked at.
    bool AllFetched() const { return entry.empty(); }
};

// What the key commands and the conversion dialog need of the page shown.
struct ShownPage {
    BrowseMode view = BrowseMode::Ico;  // whose painter painted it
    bool end_of_list = false;
    bool first = true;          // no page before it
    std::uint32_t scrolls = 0;  // the console's scroll count when painted
    bool prompt_shown = false;  // the key prompt is on the screen already
};

}  // namespace icondeck
