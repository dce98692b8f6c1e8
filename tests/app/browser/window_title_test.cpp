// The texts the browser gives outside its screen: the window title of the
// page shown and the lines on stderr.
#include "app/browser/window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace icondeck {
namespace {

TEST(WindowTitle, NamesTheDirectoryTheViewAndThePage) {
    const struct {
        BrowseMode view;
        int page, page_count;
        const char* title;
    } cases[] = {
        {BrowseMode::Ico, 1, 0, "icondeck \u2014 icons \u2014 page 1"},
        {BrowseMode::Ico, 2, 13, "icondeck \u2014 icons \u2014 page 2 of 13"},
        {BrowseMode::Bax, 1, 1, "icondeck \u2014 icons \u2014 .BAX page 1 of 1"},
        {BrowseMode::Bax, 3, 0, "icondeck \u2014 icons \u2014 .BAX page 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageTitle("icons", c.view, c.page, c.page_count), c.title);
    }
}

TEST(ListingLines, SayWhatWasSkippedAndWhenNothingIsShown) {
    EXPECT_EQ(SkippedLine(1, {"BIG.ICO"}),
              "icondeck: 1 .ICO file skipped, not 766 or 671 bytes: BIG.ICO");
    EXPECT_EQ(SkippedLine(3, {"A.ICO", "B.ICO", "C.ICO"}),
              "icondeck: 3 .ICO files skipped, not 766 or 671 bytes: A.ICO, B.ICO, C.ICO");
    EXPECT_EQ(SkippedLine(7, {"A.ICO", "B.ICO", "C.ICO"}),
              "icondeck: 7 .ICO files skipped, not 766 or 671 bytes: A.ICO, B.ICO, C.ICO, ...");
    EXPECT_EQ(NothingToShowLine("icons"), "icondeck: icons: no .ICO files of 766 or 671 bytes");
    // A directory's name cannot steer the terminal the line goes to.
    EXPECT_EQ(NothingToShowLine("a\x1b]0;x\x07z\x7f"),
              "icondeck: a?]0;x?z?: no .ICO files of 766 or 671 bytes");
}

}  // namespace
}  // namespace icondeck
