// The browse loop and the page grid. Cells fill across, then down; a file of
// any length other than the two admitted ones takes no cell, so the next
// admitted file takes its place.
#include "app/browser/browse_loop.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/cell_image.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/footer.h"
#include "app/browser/page_grid.h"
#include "app/browser/screen_layout.h"
#include "app/browser/text_attributes.h"
#include "formats/cell_admission.h"
#include "formats/page_layout.h"
#include "gfx/text_painting.h"
#include "platform/platform.h"
#include "sys/console.h"
#include "sys/dos_files/file_services.h"
#include "sys/keyboard.h"
#include "sys/pause.h"
#include "sys/text_rules.h"

namespace icondeck {

namespace {

struct ModeLook {
    const char* pattern;
    TextAttr name_attr;
    TextAttr number_attr;
};

const ModeLook& Look(BrowseMode mode) {
    static constexpr ModeLook kIco{"*.ICO", kIcoNameBlackOnGrey, kIcoNumberDarkGreyOnGrey};
    static constexpr ModeLook kBax{"*.BAX", kBaxLabelBlueOnGrey, kBaxLabelBlueOnGrey};
    return mode == BrowseMode::Bax ? kBax : kIco;
}

// How many names of skipped files a listing keeps for its report.
constexpr std::size_t kSkippedNamesKept = 3;

// The cell geometry of one page: where the next admitted file goes.
class CellCursor {
  public:
    // The place of the next cell, one step right of the last.
    PageCell Next() {
        cell_.number += 1;
        cell_.x = static_cast<std::int16_t>(cell_.x + kCellStepX);
        cell_.label_col = static_cast<std::int16_t>(cell_.label_col + kLabelStepCol);
        return cell_;
    }
    // After the tenth cell of a grid row, the next row begins.
    void EndRowIfFull() {
        if (cell_.number % kCellsPerRow != 0) return;
        cell_.x = kRowStartCellX;
        cell_.label_col = kRowStartLabelCol;
        cell_.y = static_cast<std::int16_t>(cell_.y + kCellStepY);
        cell_.label_row = static_cast<std::int16_t>(cell_.label_row + kLabelStepRow);
    }
    int Count() const { return cell_.number; }

  private:
    PageCell cell_{0, kRowStartCellX, kFirstCellY, kRowStartLabelCol, kFirstLabelRow};
};

// Labels, image and record of a cell; the image when the entry's file is
// open with an admitted length.
void PaintCell(BrowseMode view, const PageCell& cell, const std::string& entry, bool image) {
    const std::string base_name = PaintCellLabel(view, cell, entry);
    if (image) PaintCellImage(view, cell.x, cell.y, entry);
    CellRecord record;
    record.x = cell.x;
    record.y = cell.y;
    record.col = cell.label_col;
    record.row = cell.label_row;
    record.SetName(base_name);
    CellRecordFile::Append(record);
}

// Between the steps of a listing (and between the batches of a large
// directory's read): a slow disk still shows the page growing, and a
// request to end the program takes effect at once. Also after every entry:
// a directory of many entries that take no cell ends at once when asked to.
void StopIfAskedToEnd() {
    platform::RefreshDuringWork();
    ThrowIfQuitRequested();
}

void NoteSkipped(Listing& listing, const std::string& entry) {
    if (listing.view != BrowseMode::Ico) return;
    ++listing.skipped;
    if (listing.skipped_names.size() < kSkippedNamesKept) listing.skipped_names.push_back(entry);
}

// Opens an entry and tells whether a cell admits it; the entry file is left
// open when it was found.
bool OpenAdmitted(const std::string& entry, bool& found) {
    found = OpenEntryFile(entry);
    return found && AdmittedLength(FileLength(kEntryFileNumber));
}

// Whether a cell admits a file of the length the search found; -1 (the
// search's look could not tell) admits nothing.
bool AdmittedByLength(std::int64_t length) {
    return length >= 0 && length <= INT32_MAX && AdmittedLength(static_cast<std::int32_t>(length));
}

// The search's next entry becomes the one the listing has reached.
void Advance(Listing& listing) {
    listing.entry = FindNext(StopIfAskedToEnd);
    listing.entry_length = FoundLength();
}

// How many entries counting and skipping take from the search at a time:
// one look at the directory's changes for each batch, and the looks at its
// files shared among a few threads.
constexpr std::size_t kEntriesPerFetch = 8192;

// An entry counted or skipped over: fetched ahead when a cell admits its
// length, else passed over.
void TakeAhead(Listing& listing, const std::string& entry, std::int64_t length) {
    if (AdmittedByLength(length)) {
        listing.ahead.push_back(entry);
    } else if (length >= 0) {
        NoteSkipped(listing, entry);
    }
}

// Takes the entry reached and the batch after it ahead, by the lengths the
// search found (no file is opened); the batch's last entry becomes the one
// reached, unless the search ran dry. Returns whether wanted was among the
// entries taken. stop is the search's stop check.
bool FetchBatch(Listing& listing, std::string_view wanted, StopCheck stop = StopIfAskedToEnd) {
    std::vector<ListedFile> files;
    FindNextFiles(files, kEntriesPerFetch, stop);
    const bool dry = files.size() < kEntriesPerFetch;
    bool met = listing.entry == wanted;
    TakeAhead(listing, listing.entry, listing.entry_length);
    const std::size_t taken = dry ? files.size() : files.size() - 1;
    for (std::size_t i = 0; i < taken; ++i) {
        met = met || files[i].name == wanted;
        TakeAhead(listing, files[i].name, files[i].length);
    }
    listing.entry = dry ? std::string() : std::move(files.back().name);
    listing.entry_length = dry ? -1 : files.back().length;
    return met;
}

// The next page from the search, the entries fetched ahead first: its
// entries, painted or only listed. An entry fetched ahead was admitted by
// the search's length and keeps its cell; one the search hands over now is
// admitted by its opening when painted (one that vanished since the search
// has no admissible length), by the search's length when only listed.
ListedPage NextPageFromSearch(Listing& listing, bool paint) {
    ListedPage page;
    CellCursor cursor;
    while (cursor.Count() < kCellsPerPage) {
        const bool live = listing.AheadLeft() == 0;
        if (live && listing.entry.empty()) {
            page.end = PageEnd::Exhausted;
            return page;
        }
        const std::string entry = live ? listing.entry : listing.ahead[listing.ahead_taken++];
        bool found = true;
        bool image = false;
        bool admitted = !live;
        if (paint) {
            image = OpenAdmitted(entry, found);
            admitted = admitted || image;
        } else if (live) {
            admitted = AdmittedByLength(listing.entry_length);
            found = listing.entry_length >= 0;
        }
        if (admitted) {
            const PageCell cell = cursor.Next();
            if (paint) PaintCell(listing.view, cell, entry, image);
            page.entries.push_back(entry);
        } else if (found && live) {
            NoteSkipped(listing, entry);
        }
        if (paint) CloseFiles({kEntryFileNumber});
        if (live) Advance(listing);
        if (live || paint) StopIfAskedToEnd();
        if (admitted) cursor.EndRowIfFull();
    }
    page.end = PageEnd::Full;
    return page;
}

// A page shown before, afresh from its files in the cells they had. A file
// that has gone since, or no longer has an admitted length, keeps its labels
// and record; its image stays the grid's grey.
void RepaintListedPage(BrowseMode view, const ListedPage& page) {
    CellCursor cursor;
    for (const std::string& entry : page.entries) {
        const PageCell cell = cursor.Next();
        bool found = false;
        PaintCell(view, cell, entry, OpenAdmitted(entry, found));
        CloseFiles({kEntryFileNumber});
        StopIfAskedToEnd();
        cursor.EndRowIfFull();
    }
}

}  // namespace

void StartListing(Listing& listing, BrowseMode view) {
    StartSearch(listing, view, {}, StopIfAskedToEnd);
    ShowListingStarted(listing);
}

void StartSearch(Listing& listing, BrowseMode view, std::string_view entry, StopCheck stop) {
    listing = Listing{};
    listing.view = view;
    listing.pattern = Look(view).pattern;
    listing.entry = FindFirst(listing.pattern, stop);
    listing.entry_length = FoundLength();
    // The entries up to the one wanted come ahead in batches, by length;
    // ListUpTo then makes the pages of them.
    if (entry.empty()) return;
    while (!listing.entry.empty() && !FetchBatch(listing, entry, stop)) {
    }
    // Looks taken ahead for this skip serve no later fetch.
    EndLookingAhead();
}

void ShowListingStarted(const Listing& listing) {
    CellRecordFile::Create();
    DrawFooter(false, listing.view);
}

std::string PaintCellLabel(BrowseMode mode, const PageCell& cell, std::string_view entry) {
    const int p = TextPosition(entry, ".");
    std::string base_name = LeftPart(entry, p - 1);
    const ModeLook& look = Look(mode);
    PrintText(cell.label_row, static_cast<std::int16_t>(NameLabelColumn(cell.label_col, p - 1)),
              base_name, look.name_attr);
    // The number with one blank before its first digit.
    const int number_col = NumberFirstDigitColumn(cell.label_col, cell.number) - 1;
    PrintText(static_cast<std::int16_t>(cell.label_row - 2), static_cast<std::int16_t>(number_col),
              DecimalForm(cell.number), look.number_attr);
    return base_name;
}

PageEnd PaintPage(Listing& listing) {
    ClearGrid();
    listing.painted_scrolls = ConsoleScrollCount();
    if (listing.shown < listing.pages.size()) {
        const ListedPage& page = listing.pages[listing.shown];
        RepaintListedPage(listing.view, page);
        return page.end;
    }
    listing.pages.push_back(NextPageFromSearch(listing, true));
    return listing.pages.back().end;
}

void ListUpTo(Listing& listing, std::string_view entry) {
    // The entries up to the one wanted come ahead in batches, by length;
    // the pages are then made of them.
    while (!listing.entry.empty() && !FetchBatch(listing, entry)) {
    }
    ListFetchedUpTo(listing, entry);
}

void ListFetchedUpTo(Listing& listing, std::string_view entry) {
    for (;;) {
        listing.pages.push_back(NextPageFromSearch(listing, false));
        const ListedPage& page = listing.pages.back();
        for (const std::string& listed : page.entries) {
            if (listed == entry) {
                listing.shown = listing.pages.size() - 1;
                return;
            }
        }
        if (page.end == PageEnd::Exhausted) {
            listing.shown = 0;
            return;
        }
    }
}

bool ListToPage(Listing& listing, std::size_t index) {
    // The entries come ahead in batches by length until they fill the pages
    // up to the one wanted, as for a skip to a file's page.
    while (!listing.AllFetched() &&
           listing.pages.size() + listing.AheadLeft() / kCellsPerPage <= index) {
        FetchBatch(listing, {});
    }
    while (listing.pages.size() <= index && !listing.Complete()) {
        listing.pages.push_back(NextPageFromSearch(listing, false));
    }
    return index < listing.pages.size();
}

void CountAhead(Listing& listing) {
    const std::uint32_t key_downs = platform::KeyDownCount();
    while (!listing.entry.empty()) {
        if (platform::KeyDownCount() != key_downs) return;
        FetchBatch(listing, {});
        StopIfAskedToEnd();
    }
}

int PageCount(const Listing& listing) {
    const auto shown = static_cast<int>(listing.pages.size());
    if (listing.Complete()) return shown;
    if (!listing.AllFetched()) return 0;
    // After the full pages so far: the full pages the rest fills, then the
    // page on which the entries run out, empty when the rest filled its last.
    return shown + static_cast<int>(listing.AheadLeft()) / kCellsPerPage + 1;
}

void EndListing(Listing& listing, BrowseMode& mode) {
    listing.end_of_list = true;
    if (listing.view == BrowseMode::Bax) {
        PrintText(kFooterUpperPlace.row, kFooterUpperPlace.column, " BSAVEd files in this",
                  kMessageYellowOnBlue);
    } else {
        PrintText(kFooterUpperIndentedPlace.row, kFooterUpperIndentedPlace.column,
                  "  All ICOns in this ", kMessageYellowOnBlue);
    }
    PrintText(kFooterLowerPlace.row, kFooterLowerPlace.column, " directory displayed.",
              kMessageYellowOnBlue);
    Pause(2);
    if (mode == BrowseMode::Bax) mode = BrowseMode::Ico;
    DrawFooter(true, mode);
}

ShownPage Shown(const Listing& listing) {
    return {listing.view, listing.end_of_list, listing.shown == 0, listing.painted_scrolls};
}

}  // namespace icondeck
