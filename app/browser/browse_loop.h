// The browse loop: one listing walks the directory search for one pattern,
// admits files by length, and paints them 80 to a page into the grid. Pages
// shown once are kept by name, so that they can be shown again.
#pragma once

#include <string_view>

#include "app/browser/browse_mode.h"
#include "app/browser/listing.h"
#include "sys/dos_files/file_services.h"

namespace icondeck {

// A listing of the view's files: the pattern chosen, the first entry
// fetched, the record file created empty and the page footer painted.
void StartListing(Listing& listing, BrowseMode view);
// StartListing's search alone, which paints nothing and reaches neither
// the window nor the keyboard, so it may run on a thread of its own while
// the window opens: the pattern chosen and the first entry fetched, and,
// for a start at an entry, the entries up to it fetched ahead as ListUpTo
// fetches them. stop is the search's stop check.
void StartSearch(Listing& listing, BrowseMode view, std::string_view entry, StopCheck stop);
// The rest of StartListing once its search is made: the record file
// created empty and the page footer painted.
void ShowListingStarted(const Listing& listing);
// Clears the grid and paints the page listing.shown: a page shown before
// afresh from its files, the next one from the search until it is full or
// the entries run out. The record file gets one record per cell.
PageEnd PaintPage(Listing& listing);
// Lists pages from the search without painting them until one holds the
// entry (or the entries run out), and makes that page the one to show; the
// first page when none holds it.
void ListUpTo(Listing& listing, std::string_view entry);
// The same after StartSearch has fetched the entries up to entry.
void ListFetchedUpTo(Listing& listing, std::string_view entry);
// Lists pages from the search without painting them, as ListUpTo does, until
// the page of the given index (counted from 0) is known or the entries run
// out; whether that page exists. The page shown is left as it is.
bool ListToPage(Listing& listing, std::size_t index);
// Fetches the entries after the pages ahead from the search, until the
// search runs dry or a key goes down (the next call goes on from there).
void CountAhead(Listing& listing);
// The number of pages of the listing, once every entry has been fetched; 0
// before.
int PageCount(const Listing& listing);
// The end-of-list message and its pause, then the end-of-list footer. The
// view of the next listing, mode, goes back to the icons after a .BAX one.
void EndListing(Listing& listing, BrowseMode& mode);
// What the key commands and the dialog need to know of the page shown.
ShownPage Shown(const Listing& listing);

// A cell of the page being painted: its number and where it stands.
struct PageCell {
    int number = 0;
    std::int16_t x = 0, y = 0;                  // top-left pixel of the image
    std::int16_t label_col = 0, label_row = 0;  // centre column, name row
};

// Paints the cell's name label and then its number label in the view's
// colours; returns the base name, the entry's part before its first ".".
std::string PaintCellLabel(BrowseMode mode, const PageCell& cell, std::string_view entry);

}  // namespace icondeck
