// The browse loop's use of the files it lists: an entry that vanishes
// between the search and its opening, and icons that are only read.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/browser/browse_loop.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/icon_browser.h"
#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

// Names of the files in the watched directory that were closed after being
// opened for writing.
std::vector<std::string> ClosedAfterWriting(int inotify) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(inotify, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.len > 0) names.emplace_back(buffer + at + sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return names;
}

TEST(BrowseFiles, AnEntryGoneBeforeItsOpeningIsPassedOverAndIconsAreOnlyRead) {
    testing::TempDir dir;
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO", "D.ICO"}) {
        dir.Write(name, std::vector<std::uint8_t>(766, 0x12));
    }
    Screen().Reset();
    Listing listing;
    StartListing(listing, BrowseMode::Ico);
    const std::string gone = listing.entry;
    ASSERT_FALSE(gone.empty());
    std::filesystem::remove(dir.Path() / gone);

    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, dir.Path().c_str(), IN_CLOSE_WRITE | IN_CREATE), 0);
    EXPECT_EQ(PaintPage(listing), PageEnd::Exhausted);
    EXPECT_EQ(CellRecordFile::Count(), 3);
    EXPECT_FALSE(dir.Exists(gone));
    // TEMP.VLT is written as cells are painted; no icon is.
    for (const std::string& name : ClosedAfterWriting(inotify)) EXPECT_EQ(name, "TEMP.VLT");
    close(inotify);
    CloseFiles({});
}

// A page shown again is painted from the files it showed. A file that has
// gone since keeps its cell, number and record, so the cells after it stay
// where they were; its image is the grid's grey.
TEST(BrowseFiles, APageShownAgainKeepsTheCellOfAFileGoneSince) {
    testing::TempDir dir;
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO"}) {
        dir.Write(name, std::vector<std::uint8_t>(766, 0x12));
    }
    Screen().Reset();
    Listing listing;
    StartListing(listing, BrowseMode::Ico);
    ASSERT_EQ(PaintPage(listing), PageEnd::Exhausted);
    ASSERT_EQ(listing.pages.size(), 1u);
    const std::vector<std::string> entries = listing.pages[0].entries;
    ASSERT_EQ(entries.size(), 3u);
    std::filesystem::remove(dir.Path() / entries[1]);

    CellRecordFile::Reset();
    EXPECT_EQ(PaintPage(listing), PageEnd::Exhausted);
    ASSERT_EQ(CellRecordFile::Count(), 3);
    for (int k = 1; k <= 3; ++k) {
        const CellRecord record = CellRecordFile::Read(k);
        EXPECT_EQ(record.BaseName() + ".ICO", entries[static_cast<std::size_t>(k - 1)]);
        EXPECT_EQ(record.x, 16 + 64 * (k - 1));
        // Icons of colour index 1 and 2 nibbles: no grey in their pictures.
        const int grey = static_cast<int>(Screen().PixelColour(record.x + 5, record.y + 5) == 7);
        EXPECT_EQ(grey, k == 2 ? 1 : 0) << k;
    }
    CloseFiles({});
}

// Names of the files in the watched directory that were opened.
std::vector<std::string> Opened(int inotify) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(inotify, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.len > 0 && (event.mask & IN_OPEN))
                names.emplace_back(buffer + at + sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return names;
}

// Counting the rest of a listing and skipping to a file's page take the
// lengths the search found: no file is opened, and the same files are
// admitted and passed over as the painted pages admit and pass over.
TEST(BrowseFiles, CountingAndSkippingPagesOpenNoFile) {
    testing::TempDir dir;
    for (int n = 0; n < 170; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", n);
        dir.Write(name, std::vector<std::uint8_t>(n % 2 == 0 ? 766 : 671, 0x12));
    }
    dir.Write("I0100X.ICO", std::vector<std::uint8_t>(767, 0x12));  // on the second page
    Screen().Reset();
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, dir.Path().c_str(), IN_OPEN), 0);

    Listing counted;
    StartListing(counted, BrowseMode::Ico);
    ASSERT_EQ(PaintPage(counted), PageEnd::Full);
    Opened(inotify);
    CountAhead(counted);
    EXPECT_EQ(Opened(inotify), std::vector<std::string>{});
    EXPECT_EQ(PageCount(counted), 3);
    EXPECT_EQ(counted.skipped, 1);
    EXPECT_EQ(counted.skipped_names, std::vector<std::string>{"I0100X.ICO"});

    CellRecordFile::Close();
    Listing skipped;
    StartListing(skipped, BrowseMode::Ico);
    Opened(inotify);
    ListUpTo(skipped, "I0165.ICO");
    EXPECT_EQ(Opened(inotify), std::vector<std::string>{});
    EXPECT_EQ(skipped.shown, 2u);
    ASSERT_EQ(skipped.pages.size(), 3u);
    EXPECT_EQ(skipped.pages[1].entries.front(), "I0080.ICO");
    EXPECT_EQ(skipped.pages[2].entries.front(), "I0160.ICO");
    EXPECT_EQ(skipped.pages[2].entries.size(), 10u);
    EXPECT_EQ(skipped.pages[2].end, PageEnd::Exhausted);
    EXPECT_EQ(skipped.skipped, 1);

    // The last page, as END asks for it.
    CellRecordFile::Close();
    Listing to_end;
    StartListing(to_end, BrowseMode::Ico);
    Opened(inotify);
    EXPECT_FALSE(ListToPage(to_end, std::numeric_limits<std::size_t>::max()));
    EXPECT_EQ(Opened(inotify), std::vector<std::string>{});
    ASSERT_EQ(to_end.pages.size(), 3u);
    EXPECT_EQ(to_end.pages[2].entries.size(), 10u);
    close(inotify);
    CloseFiles({});
}

// A file counted ahead keeps the cell it was counted for, also when it no
// longer has an admitted length by the time its page is painted: the pages
// shown are the pages counted. Its image is the grid's grey.
TEST(BrowseFiles, AFileCountedKeepsItsCellWhenItChangesBeforeItsPage) {
    testing::TempDir dir;
    for (int n = 0; n < 85; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", n);
        dir.Write(name, std::vector<std::uint8_t>(766, 0x12));
    }
    Screen().Reset();
    Listing listing;
    StartListing(listing, BrowseMode::Ico);
    ASSERT_EQ(PaintPage(listing), PageEnd::Full);
    CountAhead(listing);
    ASSERT_EQ(PageCount(listing), 2);
    std::filesystem::resize_file(dir.Path() / "I0081.ICO", 10);

    CellRecordFile::Reset();
    ++listing.shown;
    EXPECT_EQ(PaintPage(listing), PageEnd::Exhausted);
    EXPECT_EQ(PageCount(listing), 2);
    ASSERT_EQ(CellRecordFile::Count(), 5);
    for (int k = 1; k <= 5; ++k) {
        const CellRecord record = CellRecordFile::Read(k);
        EXPECT_EQ(record.BaseName(), "I00" + std::to_string(79 + k));
        const int grey = static_cast<int>(Screen().PixelColour(record.x + 5, record.y + 5) == 7);
        EXPECT_EQ(grey, k == 2 ? 1 : 0) << k;
    }
    CloseFiles({});
}

}  // namespace
}  // namespace icondeck
