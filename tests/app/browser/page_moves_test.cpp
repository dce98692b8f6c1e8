// Moving about a listing with the scripted platform: PAGE UP shows a page as
// it was first shown, a click chooses a cell in the conversion dialog, a file
// named at start opens its page, and the window title and stderr say where
// the user is and what was passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

constexpr const char* kDash = " \u2014 ";

void PageUp() {
    fake::ScriptKey(0, 73);
}

std::vector<FixtureFile> Icons(int count) {
    std::vector<FixtureFile> files;
    for (int n = 0; n < count; ++n)
        files.push_back({NumberedName('I', 1000 + n, "ICO"), MakeIcon(n)});
    return files;
}

// The fixture whose icon a cell of the picture shows; "" when none.
std::string IconShownIn(const Picture& p, int cell, const std::vector<FixtureFile>& fixtures) {
    const CellPlace at = CellOf(cell);
    const std::vector<std::uint8_t> square = SquareAt(p, at.x, at.y);
    for (const FixtureFile& f : fixtures) {
        if (f.bytes.size() == 766 && IconColours(f.bytes) == square) return f.name;
    }
    return "";
}

// The .BAX files a run left.
std::vector<std::string> BaxFiles(const Outcome& o) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : o.files) {
        if (name.ends_with(".BAX")) names.push_back(name);
    }
    return names;
}

std::string DirName(const TempDir& dir) {
    return dir.Path().filename().string();
}

TEST(PageUp, ShowsEachPageAsItWasFirstShownAndNothingBeforeTheFirst) {
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(170);  // pages of 80, 80 and 10
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
        fake::ScriptSnapshot();  // 0: page 1
        PageDown();
        fake::ScriptSnapshot();  // 1: page 2
        PageDown();
        fake::ScriptSnapshot();  // 2: page 3, the end of the listing
        PageUp();
        fake::ScriptSnapshot();  // 3: page 2 again, under way again
        PageUp();
        fake::ScriptSnapshot();  // 4: page 1 again
        PageUp();
        fake::ScriptSnapshot();  // 5: still page 1
        PageDown();
        PageDown();
        fake::ScriptSnapshot();  // 6: page 3 and its end again
        PageDown();
        fake::ScriptSnapshot();  // 7: the restarted listing's page 1
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 8u);
    EXPECT_NE(o.snapshots[0], o.snapshots[1]);
    EXPECT_NE(o.snapshots[1], o.snapshots[2]);
    EXPECT_TRUE(o.snapshots[3] == o.snapshots[1]) << "page 2 after PAGE UP";
    EXPECT_TRUE(o.snapshots[4] == o.snapshots[0]) << "page 1 after PAGE UP";
    EXPECT_TRUE(o.snapshots[5] == o.snapshots[0]) << "PAGE UP on the first page";
    EXPECT_TRUE(o.snapshots[6] == o.snapshots[2]) << "the last page, reached again";
    EXPECT_TRUE(o.snapshots[7] == o.snapshots[0]) << "the restart";

    const std::string d = DirName(dir);
    const std::string page = "icondeck" + std::string(kDash) + d + kDash + "page ";
    // Each page shown names itself; the count follows once the rest of the
    // listing is counted behind the first page.
    const std::vector<std::string> expected = {
        "icondeck" + std::string(kDash) + d,
        page + "1",
        page + "1 of 3",
        page + "2 of 3",
        page + "3 of 3",
        page + "2 of 3",
        page + "1 of 3",
        page + "2 of 3",
        page + "3 of 3",
        page + "1",
        page + "1 of 3",
    };
    EXPECT_EQ(o.titles, expected);
}

// After PAGE UP the record file describes the page shown, so a conversion
// takes the cell the user sees.
TEST(PageUp, TheConversionDialogWorksOnThePageShownAgain) {
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(90);
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
        fake::ScriptSnapshot();
        PageDown();
        PageUp();
        Convert("2");
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 1u);
    const std::string icon = IconShownIn(o.snapshots[0], 2, fixtures);
    ASSERT_FALSE(icon.empty());
    const std::string bax = icon.substr(0, icon.find('.')) + ".BAX";
    EXPECT_EQ(BaxFiles(o), std::vector<std::string>{bax});
    const CellPlace at = CellOf(2);
    EXPECT_TRUE(o.Has(bax) &&
                SameBaxFile(o.files.at(bax), BaxBytes(SquareAt(o.snapshots[0], at.x, at.y))));
}

// ---- a click in the conversion dialog ----

struct ClickCase {
    const char* name;
    std::function<void()> dialog;  // the keys and clicks after the page is shown
    int cell;                      // converted cell, 0 for none
};

// A pixel of a cell: the middle of its image, or the top-left corner of its
// slot, at the left of its number label.
void ClickImageOf(int cell) {
    const CellPlace at = CellOf(cell);
    fake::ScriptClick(static_cast<std::int16_t>(at.x + 16), static_cast<std::int16_t>(at.y + 16));
}
void ClickSlotCornerOf(int cell) {
    const CellPlace at = CellOf(cell);
    fake::ScriptClick(static_cast<std::int16_t>(at.x - 16), static_cast<std::int16_t>(at.y - 1));
}

const ClickCase kClicks[] = {
    {"OnTheImage",
     [] {
         fake::ScriptKey('b', 48);
         ClickImageOf(7);
     },
     7},
    {"OnTheSlotsCorner",
     [] {
         fake::ScriptKey('b', 48);
         ClickSlotCornerOf(12);
     },
     12},
    {"OnTheLastCell",
     [] {
         fake::ScriptKey('b', 48);
         ClickImageOf(15);
     },
     15},
    {"OutsideTheGridThenTyped",
     [] {
         fake::ScriptKey('b', 48);
         fake::ScriptClick(300, 8);
         fake::ScriptClick(300, 450);
         fake::ScriptText("3");
         Enter();
     },
     3},
    {"OnAnEmptyCell",
     [] {
         fake::ScriptKey('b', 48);
         ClickImageOf(40);
         Enter();
     },
     0},
    {"BeforeTheDialog",
     [] {
         ClickImageOf(9);
         fake::ScriptKey('b', 48);
         fake::ScriptText("4");
         Enter();
     },
     4},
    {"AfterADigit",
     [] {
         fake::ScriptKey('b', 48);
         fake::ScriptText("5");
         ClickImageOf(9);
         Enter();
     },
     5},
};

class DialogClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(DialogClick, TypesTheCellsNumberOrDoesNothing) {
    const ClickCase& c = GetParam();
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(15);
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [&] {
        fake::ScriptSnapshot();
        c.dialog();
        fake::ScriptSnapshot();
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 2u);
    if (c.cell == 0) {
        EXPECT_TRUE(BaxFiles(o).empty());
        return;
    }
    const std::string icon = IconShownIn(o.snapshots[0], c.cell, fixtures);
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(BaxFiles(o), std::vector<std::string>{icon.substr(0, icon.find('.')) + ".BAX"});
    // As if typed: the number is echoed onto the cell's number label in blue.
    const CellPlace at = CellOf(c.cell);
    const std::string digits = std::to_string(c.cell);
    const int col = c.cell <= 9 ? at.label_col - 3 : at.label_col - 4;
    EXPECT_EQ(TextDiff(o.snapshots[1], at.label_row - 2, col, digits, 0x701), "");
}

INSTANTIATE_TEST_SUITE_P(App, DialogClick, ::testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a file named at start ----

TEST(StartFile, OpensThePageThatHoldsTheFileInTheViewOfItsKind) {
    struct Case {
        const char* what;
        BrowseMode view;
        int fixture;  // the index of the file named among the fixtures
        int page;     // the page that holds it, in name order
    };
    std::vector<FixtureFile> fixtures = Icons(170);
    for (int n = 0; n < 5; ++n) {
        fixtures.push_back({NumberedName('B', n, "BAX"), BaxBytes(IconColours(MakeIcon(500 + n)))});
    }
    const Case cases[] = {
        {"an icon on the second page", BrowseMode::Ico, 100, 2},
        {"an icon on the first page", BrowseMode::Ico, 3, 1},
        {"an icon on the last page", BrowseMode::Ico, 169, 3},
        {"a .BAX file", BrowseMode::Bax, 172, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        const std::string named = fixtures[static_cast<std::size_t>(c.fixture)].name;
        const Outcome o = RunProgram(
            dir.Path().string(), fixtures,
            [] {
                fake::ScriptSnapshot();
                Esc();
            },
            {}, BrowseStart{c.view, named});
        ASSERT_EQ(o.status, 0) << o.failure;
        ASSERT_EQ(o.snapshots.size(), 1u);
        // The page shown holds the file.
        const auto& colours =
            c.view == BrowseMode::Bax
                ? IconColours(MakeIcon(500 + c.fixture - 170))
                : IconColours(fixtures[static_cast<std::size_t>(c.fixture)].bytes);
        bool shown = false;
        for (int cell = 1; cell <= 80 && !shown; ++cell) {
            const CellPlace at = CellOf(cell);
            shown = SquareAt(o.snapshots[0], at.x, at.y) == colours;
        }
        EXPECT_TRUE(shown);
        // Its title says which page of the view it is.
        ASSERT_FALSE(o.titles.empty());
        const std::string title = c.view == BrowseMode::Bax
                                      ? ".BAX page 1 of 1"
                                      : "page " + std::to_string(c.page) + " of 3";
        EXPECT_TRUE(o.titles.back().ends_with("\u2014 " + title)) << o.titles.back();
    }
}

// The fixtures of the operand table: three pages of icons (80, 80, 13) and
// two of .BAX files (80, 6), with long names, a case twin and files the
// listing does not admit among them. In name order i1010.icon follows
// I1010.ICO, the long-named icon comes just before I1120.ICO (page 2), and
// the twin i1157.ico just after I1157.ICO, the last cell of page 2, so it
// opens page 3.
std::vector<FixtureFile> OperandFixtures() {
    std::vector<FixtureFile> fixtures = Icons(170);
    fixtures.push_back({"i1120-folder-documents.ico", MakeIcon(300)});
    fixtures.push_back({"i1157.ico", MakeIcon(301)});
    fixtures.push_back({"i1010.icon", MakeIcon(302)});
    for (int n = 0; n < 85; ++n) {
        fixtures.push_back(
            {NumberedName('B', 1000 + n, "BAX"), BaxBytes(IconColours(MakeIcon(600 + n)))});
    }
    fixtures.push_back({"zz-my-sprite.bax", BaxBytes(IconColours(MakeIcon(400)))});
    std::vector<std::uint8_t> big = MakeIcon(500);
    big.push_back(0);
    fixtures.push_back({"big.ico", big});
    fixtures.push_back({".hidden.ico", MakeIcon(501)});
    fixtures.push_back({"notes.txt", {'h', 'i', '\n'}});
    return fixtures;
}

TEST(StartFile, AnOperandOpensThePageOfTheFileItIsOrSaysWhyItIsNotShown) {
    struct Case {
        const char* what;
        std::string operand;  // from the run's directory
        // For a file shown: its picture and the title's end; for one
        // refused: the words after "icondeck: OPERAND: ".
        std::vector<std::uint8_t> colours;
        std::string title_or_refusal;
        bool errors_on_terminal = false;  // else stderr is a file
    };
    const Case cases[] = {
        {"a short name on the first page", "I1040.ICO", IconColours(MakeIcon(40)), "page 1 of 3"},
        {"a short name on the last page", "I1165.ICO", IconColours(MakeIcon(165)), "page 3 of 3"},
        {"a name shown under an alias", "i1120-folder-documents.ico", IconColours(MakeIcon(300)),
         "page 2 of 3"},
        {"an extension cut to three letters", "i1010.icon", IconColours(MakeIcon(302)),
         "page 1 of 3"},
        {"the lower-case twin, under its alias", "i1157.ico", IconColours(MakeIcon(301)),
         "page 3 of 3"},
        {"the upper-case twin, under its own name", "I1157.ICO", IconColours(MakeIcon(157)),
         "page 2 of 3"},
        {"a link in the folder", "link-to-i1130.ico", IconColours(MakeIcon(130)), "page 2 of 3"},
        {"a link from another folder", "sub/pointer.ico", IconColours(MakeIcon(145)),
         "page 2 of 3"},
        {"a .BAX file under an alias", "zz-my-sprite.bax", IconColours(MakeIcon(400)),
         ".BAX page 2 of 2"},
        {"a file of another length",
         "big.ico",
         {},
         "not 766 or 671 bytes long, so the deck does not show it"},
        {"a hidden file", ".hidden.ico", {}, "a hidden file, which the deck never shows"},
        {"a file of another kind", "notes.txt", {}, "neither a directory nor a .ICO or .BAX file"},
        {"a refusal said on a terminal",
         "big.ico",
         {},
         "not 766 or 671 bytes long, so the deck does not show it",
         true},
    };
    const std::vector<FixtureFile> fixtures = OperandFixtures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        std::filesystem::create_symlink("I1130.ICO", dir.Path() / "link-to-i1130.ico");
        std::filesystem::create_directory(dir.Path() / "sub");
        std::filesystem::create_symlink("../I1145.ICO", dir.Path() / "sub" / "pointer.ico");
        RunOptions options;
        options.operand = c.operand;
        options.errors_on_terminal = c.errors_on_terminal;
        const Outcome o = RunProgram(
            dir.Path().string(), fixtures,
            [] {
                fake::ScriptSnapshot();
                Esc();
            },
            options);
        if (o.skipped) GTEST_SKIP() << o.failure;
        if (c.colours.empty()) {
            // Said on stderr, and in a message window too where stderr is no
            // terminal; the program's window never opens. An icon, which is a
            // picture, comes with the command that makes a deck icon of it.
            std::string text = "icondeck: " + c.operand + ": " + c.title_or_refusal;
            if (c.operand.ends_with(".ico")) {
                text += "\nicondeck: to make a deck icon of it: icondeck import " + c.operand;
            }
            EXPECT_EQ(o.status, 2) << o.failure;
            EXPECT_EQ(o.errors, text + "\n");
            EXPECT_EQ(o.messages, c.errors_on_terminal
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"icondeck\n" + text});
            EXPECT_TRUE(o.titles.empty());
            continue;
        }
        // Every row is tried, so no ASSERT ends the table early.
        EXPECT_EQ(o.status, 0) << o.failure << o.errors;
        EXPECT_TRUE(o.messages.empty());
        if (o.snapshots.size() != 1 || o.titles.empty()) {
            ADD_FAILURE() << "the program showed no page";
            continue;
        }
        bool shown = false;
        for (int cell = 1; cell <= 80 && !shown; ++cell) {
            const CellPlace at = CellOf(cell);
            shown = SquareAt(o.snapshots[0], at.x, at.y) == c.colours;
        }
        EXPECT_TRUE(shown);
        EXPECT_EQ(o.titles.back(),
                  "icondeck" + std::string(kDash) + DirName(dir) + kDash + c.title_or_refusal);
    }
}

// ---- stderr ----

TEST(ListingReport, SaysOnceWhatWasSkippedAndWhenThereIsNothingToShow) {
    struct Case {
        const char* what;
        int good;
        int big;
        std::string pattern;  // of the whole of stderr
    };
    const std::string skipped = "icondeck: (\\d+) \\.ICO files? skipped, not 766 or 671 bytes: ";
    const Case cases[] = {
        {"nothing skipped", 3, 0, ""},
        {"one skipped", 3, 1, skipped + "BIG\\d\\.ICO\n"},
        {"three named", 2, 3, skipped + "BIG\\d\\.ICO, BIG\\d\\.ICO, BIG\\d\\.ICO\n"},
        {"more than named", 2, 5,
         skipped + "BIG\\d\\.ICO, BIG\\d\\.ICO, BIG\\d\\.ICO, \\.\\.\\.\n"},
        {"an empty directory", 0, 0, "icondeck: [^:]+: no \\.ICO files of 766 or 671 bytes\n"},
        {"only skipped files", 0, 2,
         "icondeck: [^:]+: no \\.ICO files of 766 or 671 bytes\n" + skipped +
             "BIG\\d\\.ICO, BIG\\d\\.ICO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        std::vector<FixtureFile> fixtures = Icons(c.good);
        for (int n = 0; n < c.big; ++n) {
            std::vector<std::uint8_t> bytes = MakeIcon(n);
            bytes.push_back(0);
            fixtures.push_back({NumberedName('B', n, "ICO").replace(0, 1, "BIG"), bytes});
        }
        // A .BAX of another length is no .ICO skipped.
        fixtures.push_back({"ODD.BAX", std::vector<std::uint8_t>(10, 0)});
        // Two restarts and the .BAX view list the same files again.
        const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
            PageDown();
            PageDown();
            fake::ScriptKey('x', 45);
            Esc();
        });
        ASSERT_EQ(o.status, 0) << o.failure;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(o.errors, m, std::regex(c.pattern))) << o.errors;
        if (c.big > 0 && m.size() > 1) {
            EXPECT_EQ(m[1].str(), std::to_string(c.big));
        }
        if (c.good == 0) {
            EXPECT_NE(o.errors.find(DirName(dir) + ": no .ICO"), std::string::npos) << o.errors;
        }
        // Its stderr is no terminal, as a start from the desktop's is: with
        // nothing to show, the same words come in a message window.
        if (c.good == 0) {
            EXPECT_EQ(o.messages, std::vector<std::string>{
                                      "icondeck\n" + o.errors.substr(0, o.errors.find('\n'))});
        } else {
            EXPECT_TRUE(o.messages.empty()) << o.messages.front();
        }
    }
}

}  // namespace
}  // namespace icondeck::testing
