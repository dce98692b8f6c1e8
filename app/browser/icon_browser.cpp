// Start-up and the control flow of the browser. Pages and listings follow
// each other in loops, so a long session never deepens the stack.
#include "app/browser/icon_browser.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "app/browser/browse_loop.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/desktop_notice.h"
#include "app/browser/first_search.h"
#include "app/browser/footer.h"
#include "app/browser/key_commands.h"
#include "app/browser/listing.h"
#include "app/browser/page_number_entry.h"
#include "app/browser/title_bar.h"
#include "app/browser/window_title.h"
#include "platform/platform.h"
#include "sys/display_mode.h"

namespace icondeck {

namespace {

// What the browser keeps from start-up to the end of the program.
struct Browser {
    BrowseMode mode = BrowseMode::Ico;  // the view of the next listing
    std::string last_key;
    std::string dir = DirectoryLabel();
    bool first_listing = true;
    bool skipped_said = false;
    std::string title;  // as last given to the window
    // What the title says of the page shown: view, page and count of pages.
    struct PageNamed {
        BrowseMode view;
        std::size_t shown;
        int page_count;
        bool saves_refused;
        bool operator==(const PageNamed&) const = default;
    };
    std::optional<PageNamed> page_named;
};

void SayOnStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The title changes only when it says something else: a restart of the same
// listing asks nothing of the window.
void SetTitle(Browser& browser, std::string title) {
    if (title == browser.title) return;
    browser.title = std::move(title);
    platform::SetWindowTitle(browser.title);
}

void ShowPageInTitle(Browser& browser, const Listing& listing) {
    const Browser::PageNamed named{listing.view, listing.shown, PageCount(listing),
                                   CellRecordFile::SavesRefused()};
    if (browser.page_named == named) return;
    browser.page_named = named;
    SetTitle(browser, PageTitle(browser.dir, named.view, static_cast<int>(named.shown) + 1,
                                named.page_count, named.saves_refused));
}

// Once the icon listing's files are all known, what it passed over.
void SayWhatWasPassedOver(Browser& browser, const Listing& listing) {
    if (listing.view != BrowseMode::Ico || !listing.AllFetched()) return;
    // Said where a start from the desktop sees it too: never a silent grid.
    const bool nothing = listing.pages.size() == 1 && listing.pages[0].entries.empty();
    if (nothing && browser.first_listing) TellOfStart({NothingToShowLine(browser.dir)});
    if (listing.skipped > 0 && !browser.skipped_said) {
        SayOnStderr(SkippedLine(listing.skipped, listing.skipped_names));
        browser.skipped_said = true;
    }
}

// Makes the page of the given index the one to show next, its pages before
// listed but not painted; the last page when the listing has fewer. A page
// after the end of the listing shown leaves the end-of-list state.
void GoToPage(Listing& listing, std::size_t index) {
    if (!ListToPage(listing, index)) index = listing.pages.size() - 1;
    if (listing.end_of_list) DrawFooter(false, listing.view);
    listing.end_of_list = false;
    listing.shown = index;
}

// CTRL+G: a page number typed, whose page is then the one to show next.
// ESC, a number of no page or that of the page shown leave everything as it
// is: false.
bool GoToAskedPage(Browser& browser, Listing& listing) {
    const int number = ReadPageNumber(browser.last_key, browser.title);
    if (number < 1) return false;
    const auto index = static_cast<std::size_t>(number - 1);
    if (index == listing.shown || !ListToPage(listing, index)) return false;
    LeaveShownPage();
    GoToPage(listing, index);
    return true;
}

// The key commands on the page shown until one of them leaves it;
// prompt_shown when the page came with the key wait's prompt painted.
KeyCommand PageCommand(Browser& browser, Listing& listing, bool prompt_shown) {
    for (;; prompt_shown = false) {
        ShownPage page = Shown(listing);
        page.prompt_shown = prompt_shown;
        const KeyCommand command = KeyLoop(browser.last_key, page);
        if (command != KeyCommand::AskPage || GoToAskedPage(browser, listing)) return command;
    }
}

// One listing, page after page, until a key command starts the next; the
// first one from the search made while the window opened, shown from the
// page of start_entry when it is not empty.
void RunListing(Browser& browser, FirstSearch* first = nullptr,
                const std::string& start_entry = {}) {
    Listing listing;
    if (first == nullptr) {
        StartListing(listing, browser.mode);
    } else {
        listing = first->Take();
        ShowListingStarted(listing);
        if (!start_entry.empty()) ListFetchedUpTo(listing, start_entry);
    }
    for (;;) {
        const PageEnd end = PaintPage(listing);
        ShowPageInTitle(browser, listing);
        if (end == PageEnd::Exhausted) EndListing(listing, browser.mode);
        // Keys typed while the page was painted go, as the key wait's first
        // step would drop them; a key pressed while the rest of the listing
        // is counted ends the count and is the key wait's.
        DropTypedAhead(browser.last_key);
        bool prompt_shown = false;
        if (!listing.AllFetched()) {
            // The page as the key wait shows it, prompt included, goes on
            // the screen now: the count of the rest must not hold it back
            // until its next refresh.
            DrawKeyPrompt();
            platform::ShowFinishedPicture();
            prompt_shown = true;
            CountAhead(listing);
            ShowPageInTitle(browser, listing);
        }
        SayWhatWasPassedOver(browser, listing);
        switch (PageCommand(browser, listing, prompt_shown)) {
            case KeyCommand::NextPage:
                ++listing.shown;
                break;
            case KeyCommand::PreviousPage:
                // Back from the last page, the listing is under way again.
                if (listing.end_of_list) DrawFooter(false, listing.view);
                listing.end_of_list = false;
                --listing.shown;
                break;
            case KeyCommand::FirstPage:
                GoToPage(listing, 0);
                break;
            case KeyCommand::LastPage:
                GoToPage(listing, std::numeric_limits<std::size_t>::max());
                break;
            case KeyCommand::AskPage:
                break;  // the page asked for is set to be shown
            case KeyCommand::Restart:
                return;
            case KeyCommand::BaxListing:
                browser.mode = BrowseMode::Bax;
                return;
        }
    }
}

}  // namespace

void IconBrowser(const BrowseStart& start) {
    Browser browser;
    browser.mode = start.view;
    FirstSearch first(start.view, start.entry);
    platform::SetWholeScalesOnly(start.whole_scales_only);
    ClearScreen();
    SetTitle(browser, "icondeck \xE2\x80\x94 " + browser.dir);
    SetGraphicsMode();
    DrawTitleBar();
    RunListing(browser, &first, start.entry);
    browser.first_listing = false;
    for (;;) RunListing(browser);
}

}  // namespace icondeck
