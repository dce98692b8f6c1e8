// The whole browser driven by scripted keys over directories of fixture
// files: what each screen shows at its fixed coordinates, the files the
// run leaves behind, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/browser/title_bar.h"
#include "gfx/planar_screen.h"
#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

constexpr const char* kRecordFile = "TEMP.VLT";

// ---- fixtures ----

// Base names of one to eight characters, all different.
std::string VariedName(int n) {
    std::string name(static_cast<std::size_t>(1 + n % 8), 'Z');
    name[0] = static_cast<char>('A' + n % 26);
    if (name.size() > 1) name[1] = static_cast<char>('0' + n / 26);
    return name;
}

std::vector<FixtureFile> Icons(int count,
                               const std::function<std::string(int)>& name = VariedName) {
    std::vector<FixtureFile> files;
    for (int n = 0; n < count; ++n) files.push_back({name(n) + ".ICO", MakeIcon(n)});
    return files;
}

std::vector<std::uint8_t> Longer(std::vector<std::uint8_t> bytes) {
    bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> BaxOfIcon(int seed) {
    return BaxBytes(IconColours(MakeIcon(seed)));
}

// ---- what a screen should show ----

enum class View { Ico, Bax };

struct ExpectedCell {
    std::string base_name;
    std::vector<std::uint8_t> colours;
};

// The cells a listing shows: the admitted files of the view's pattern in the
// file system's order.
std::vector<ExpectedCell> ListingCells(const Outcome& o, const std::vector<FixtureFile>& fixtures,
                                       View view) {
    const std::string ext = view == View::Bax ? ".BAX" : ".ICO";
    std::vector<ExpectedCell> cells;
    for (const std::string& name : o.fixture_order) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ext) continue;
        const auto it = std::find_if(fixtures.begin(), fixtures.end(),
                                     [&](const FixtureFile& f) { return f.name == name; });
        if (it == fixtures.end()) continue;
        if (it->bytes.size() != 766 && it->bytes.size() != 671) continue;
        cells.push_back({name.substr(0, name.find('.')),
                         view == View::Bax ? BaxBlockColours(it->bytes) : IconColours(it->bytes)});
    }
    return cells;
}

std::vector<ExpectedCell> Page(const std::vector<ExpectedCell>& cells, int page) {
    const auto first = std::min(cells.size(), static_cast<std::size_t>(80 * page));
    const auto last = std::min(cells.size(), first + 80);
    return {cells.begin() + static_cast<long>(first), cells.begin() + static_cast<long>(last)};
}

// The grid: the page's cells with their images and labels, grey elsewhere.
// The labels of converted cells have been painted again in blue, the name
// over the image's bottom line.
std::string GridDiff(const Picture& p, const std::vector<ExpectedCell>& cells, View view,
                     const std::vector<int>& converted = {}) {
    for (int n = 1; n <= 80; ++n) {
        const bool relabelled = std::find(converted.begin(), converted.end(), n) != converted.end();
        const int name_attr = view == View::Bax || relabelled ? 0x701 : 0x700;
        const int number_attr = view == View::Bax || relabelled ? 0x701 : 0x708;
        const CellPlace at = CellOf(n);
        const std::string where = "cell " + std::to_string(n) + ": ";
        if (n > static_cast<int>(cells.size())) {
            // A neighbour's 8-character name may reach left of x - 16.
            if (auto d = AreaDiff(p, at.x - 16, at.y - 1, at.x + 31, at.y + 46, 7); !d.empty()) {
                return where + "not empty: " + d;
            }
            continue;
        }
        const ExpectedCell& cell = cells[static_cast<std::size_t>(n - 1)];
        const int len = static_cast<int>(cell.base_name.size());
        const int name_col = at.label_col - (len + 1) / 2;
        std::vector<std::uint8_t> square = SquareAt(p, at.x, at.y);
        if (relabelled) {
            for (int x = std::max(at.x, 8 * (name_col - 1));
                 x < std::min(at.x + 32, 8 * (name_col - 1 + len)); ++x) {
                square[31 * 32 + static_cast<std::size_t>(x - at.x)] =
                    cell.colours[31 * 32 + static_cast<std::size_t>(x - at.x)];
            }
        }
        if (square != cell.colours) return where + "wrong image";
        // The image's bottom line covers the label row's first pixel line.
        if (auto d =
                TextDiff(p, at.label_row, name_col, cell.base_name, name_attr, relabelled ? 0 : 1);
            !d.empty()) {
            return where + d;
        }
        const std::string number = " " + std::to_string(n);
        const int col = n <= 9 ? at.label_col - 4 : at.label_col - 5;
        if (col == 0) {
            // The blank of column 0 lands at the right edge, one line higher.
            const int top = 16 * (at.label_row - 3);
            if (auto d = AreaDiff(p, 632, top - 1, 639, top + 14, 7); !d.empty()) {
                return where + "column 0: " + d;
            }
            if (auto d = TextDiff(p, at.label_row - 2, 1, number.substr(1), number_attr);
                !d.empty()) {
                return where + d;
            }
        } else if (auto d = TextDiff(p, at.label_row - 2, col, number, number_attr); !d.empty()) {
            return where + d;
        }
    }
    return "";
}

enum class Footer { PageIco, PageBax, EndOfList };

struct Text {
    int row, col;
    std::string text;
    int attr;
};

// The footer as the key wait shows it: the key loop's prompt on row 29.
std::string FooterDiff(const Picture& p, Footer footer) {
    std::vector<Text> texts = {
        {29, 3, "Press ESC to quit.              ", 0x10F},
        {28, 60, "    PAGE DOWN", 0x10F},
        {28, 3, "Make BSAVE (.BAX) file, Press B", 0x10F},
    };
    switch (footer) {
        case Footer::PageIco:
            texts.push_back({29, 59, "  For more ICOns", 0x10F});
            break;
        case Footer::PageBax:
            texts.push_back({29, 59, " For more BSAVEs", 0x10F});
            break;
        case Footer::EndOfList:
            texts.push_back({29, 59, " Re-start search", 0x10F});
            texts.push_back({28, 42, "View conversions", 0x00F});
            texts.push_back({29, 42, "to .BAX, Press X", 0x00F});
            break;
    }
    for (const Text& t : texts) {
        if (auto d = TextDiff(p, t.row, t.col, t.text, t.attr); !d.empty()) return "footer " + d;
    }
    struct Area {
        int x1, y1, x2, y2, colour;
    };
    std::vector<Area> areas = {
        {0, 421, 639, 422, 2},
        {0, 478, 639, 479, 2},
        {0, 421, 1, 479, 2},
        {638, 421, 639, 479, 2},
        {2, 423, 637, 424, 1},
        {2, 470, 637, 477, 1},
        {2, 432, 15, 469, 1},
        // where the conversion dialog's input box stood
        {270, 464, 316, 469, 1},
    };
    for (int i = 0; i <= 8; ++i) {
        const int y = 436 + 2 * i;
        areas.push_back({590 + 2 * i, y, 625 - 2 * i, y, 11});
        areas.push_back({589 + 2 * i, y, 589 + 2 * i, y, 1});
        areas.push_back({626 - 2 * i, y, 626 - 2 * i, y, 1});
        if (i < 8) areas.push_back({592, y + 1, 631, y + 1, 1});
    }
    if (footer == Footer::EndOfList) {
        areas.push_back({319, 425, 461, 425, 15});
        areas.push_back({319, 469, 461, 469, 15});
        areas.push_back({319, 425, 319, 469, 15});
        areas.push_back({461, 425, 461, 469, 15});
        areas.push_back({320, 426, 460, 431, 0});
        areas.push_back({320, 464, 460, 466, 0});
        areas.push_back({320, 467, 460, 468, 1});
    } else {
        areas.push_back({2, 423, 637, 431, 1});
    }
    for (const Area& a : areas) {
        if (auto d = AreaDiff(p, a.x1, a.y1, a.x2, a.y2, a.colour); !d.empty())
            return "footer " + d;
    }
    return "";
}

std::string EndMessageDiff(const Picture& p, View view) {
    const Text first = view == View::Bax ? Text{28, 59, " BSAVEd files in this", 0x10E}
                                         : Text{28, 60, "  All ICOns in this ", 0x10E};
    for (const Text& t : {first, Text{29, 59, " directory displayed.", 0x10E}}) {
        if (auto d = TextDiff(p, t.row, t.col, t.text, t.attr); !d.empty()) return "message " + d;
    }
    return "";
}

// What DrawTitleBar paints, for comparing the top of every screen.
const Picture& TitleBarPicture() {
    static const Picture picture = [] {
        Screen().Reset();
        DrawTitleBar();
        return fake::CurrentPicture();
    }();
    return picture;
}

// The title bar as painted at start-up, and the black strips, untouched.
std::string FrameDiff(const Picture& p) {
    const Picture& title = TitleBarPicture();
    for (int i = 0; i < 16 * kWidth; ++i) {
        if (p[static_cast<std::size_t>(i)] != title[static_cast<std::size_t>(i)]) {
            return "title bar differs at (" + std::to_string(i % kWidth) + "," +
                   std::to_string(i / kWidth) + ")";
        }
    }
    if (auto d = AreaDiff(p, 0, 16, 639, 19, 0); !d.empty()) return "upper strip: " + d;
    if (auto d = AreaDiff(p, 0, 417, 639, 420, 0); !d.empty()) return "lower strip: " + d;
    return "";
}

// ---- the scenarios ----

void Snap() {
    fake::ScriptSnapshot();
}
void Key(char c) {
    fake::ScriptKey(static_cast<std::uint8_t>(c), 0);
}

// The end-of-list pause of the first listing runs over ticks 1 to 37.
constexpr std::uint32_t kInFirstEndPause = 10;

struct Scenario {
    const char* name;
    std::function<std::vector<FixtureFile>()> fixtures;
    std::function<void()> script;
    std::function<void(const Outcome&, const std::vector<FixtureFile>&)> check;
    RunOptions options = {};
    bool scrolls = false;  // the console scrolled the frame away
};

void ExpectCleanEsc(const Outcome& o) {
    EXPECT_EQ(o.status, 0) << o.failure;
    EXPECT_FALSE(o.Has(kRecordFile));
    EXPECT_FALSE(o.window_open_at_end);
}

#define EXPECT_NO_DIFF(expr)          \
    do {                              \
        const std::string d = (expr); \
        EXPECT_EQ(d, "");             \
    } while (false)

// X in either case on a full page shows the next page, as PAGE DOWN does.
Scenario XOnAFullPage(const char* name, char key) {
    return {name, [] { return Icons(81); },
            [key] {
                Key(key);
                Snap();
                Esc();
            },
            [](const Outcome& o, const std::vector<FixtureFile>& f) {
                ExpectCleanEsc(o);
                ASSERT_EQ(o.snapshots.size(), 1u);
                EXPECT_NO_DIFF(
                    GridDiff(o.snapshots[0], Page(ListingCells(o, f, View::Ico), 1), View::Ico));
            }};
}

const Scenario kScenarios[] = {
    {"NoAdmissibleFile",
     [] {
         return std::vector<FixtureFile>{{"A.ICO", std::vector<std::uint8_t>(100, 1)},
                                         {"B.ICO", Longer(MakeIcon(1))},
                                         {"C.TXT", MakeIcon(2)}};
     },
     [] {
         fake::ScheduleSnapshotAtTick(kInFirstEndPause);
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 2u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], {}, View::Ico));
         EXPECT_NO_DIFF(EndMessageDiff(o.snapshots[0], View::Ico));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[1], {}, View::Ico));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[1], Footer::EndOfList));
         EXPECT_GE(o.ticks, 37u);
         EXPECT_EQ(o.files.size(), 3u);
     }},
    {"EightyIconsFillOnePage", [] { return Icons(80); },
     [] {
         Snap();
         PageDown();
         fake::ScheduleSnapshotAtTick(kInFirstEndPause);
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 3u);
         const auto cells = ListingCells(o, f, View::Ico);
         ASSERT_EQ(cells.size(), 80u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], cells, View::Ico));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[0], Footer::PageIco));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[1], {}, View::Ico));
         EXPECT_NO_DIFF(EndMessageDiff(o.snapshots[1], View::Ico));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[2], Footer::EndOfList));
     }},
    {"EightyFirstIconAfterPageDown", [] { return Icons(81); },
     [] {
         Snap();
         PageDown();
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 2u);
         const auto cells = ListingCells(o, f, View::Ico);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], Page(cells, 0), View::Ico));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[1], Page(cells, 1), View::Ico));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[1], Footer::EndOfList));
     }},
    XOnAFullPage("XOnAFullPageIsPageDown", 'x'),
    XOnAFullPage("UpperCaseXOnAFullPageIsPageDown", 'X'),
    {"OtherLengthsTakeNoCell",
     [] {
         std::vector<FixtureFile> files = Icons(8, [](int n) { return std::string(1, 'A' + n); });
         const std::size_t lengths[] = {766, 700, 671, 0, 766, 767, 765, 766};
         for (std::size_t i = 0; i < files.size(); ++i) files[i].bytes.resize(lengths[i]);
         return files;
     },
     [] {
         Snap();
         Convert("4");
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 1u);
         const auto cells = ListingCells(o, f, View::Ico);
         ASSERT_EQ(cells.size(), 4u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], cells, View::Ico));
         // Record 4 is the fourth cell, whatever was passed over before it.
         const std::string bax = cells[3].base_name + ".BAX";
         ASSERT_TRUE(o.Has(bax));
         EXPECT_TRUE(SameBaxFile(o.files.at(bax), BaxBytes(cells[3].colours)));
     }},
    {"ShortIcoIsPaintedAndIconNamedBaxStops",
     [] {
         return std::vector<FixtureFile>{{"SHORT.ICO", BaxOfIcon(3)}, {"LONG.BAX", MakeIcon(4)}};
     },
     [] {
         Snap();
         Key('x');
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         // The icon listing paints the 671-byte file from its bytes 126 on;
         // the .BAX view meets an icon, which is no memory image: error 54.
         EXPECT_EQ(o.status, 255) << o.failure;
         ASSERT_EQ(o.snapshots.size(), 1u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], ListingCells(o, f, View::Ico), View::Ico));
         EXPECT_TRUE(o.Has(kRecordFile));
     }},
    {"LabelsAtTheGridEdges",
     [] { return Icons(11, [](int n) { return "EDGENA" + std::to_string(10 + n); }); },
     [] {
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         // Cell 10 has an 8-character name up to column 80; cell 11's number
         // starts in column 0.
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 1u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], ListingCells(o, f, View::Ico), View::Ico));
     }},
    {"RestartAndBaxViewFromTheEnd", [] { return Icons(2); },
     [] {
         Snap();
         Key('z');
         fake::ScriptKey(0, 60);  // F2
         fake::ScriptKey(0, 73);  // PAGE UP
         Snap();
         PageDown();  // a new icon listing
         Snap();
         fake::ScheduleSnapshotAtTick(90);  // in the third listing's pause
         Key('x');                          // the .BAX listing: nothing to show
         Snap();
         Key('X');  // the .BAX files again from the first
         Snap();
         PageDown();  // and the icons again
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 7u);
         const Picture& first = o.snapshots[0];
         EXPECT_NO_DIFF(GridDiff(first, ListingCells(o, f, View::Ico), View::Ico));
         EXPECT_NO_DIFF(FooterDiff(first, Footer::EndOfList));
         EXPECT_TRUE(o.snapshots[1] == first) << "another key changed the screen";
         EXPECT_TRUE(o.snapshots[2] == first) << "the restart differs";
         EXPECT_NO_DIFF(EndMessageDiff(o.snapshots[3], View::Bax));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[3], {}, View::Bax));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[4], {}, View::Bax));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[4], Footer::EndOfList));
         EXPECT_TRUE(o.snapshots[5] == o.snapshots[4]);
         EXPECT_TRUE(o.snapshots[6] == first) << "PAGE DOWN after the .BAX view";
     }},
    {"BaxViewPaintsAndRewritesItsFiles",
     [] {
         std::vector<std::uint8_t> old = BaxOfIcon(8);
         old[1] = 0x34;  // another load segment, and junk after the block
         old[2] = 0x12;
         std::fill(old.begin() + 523, old.end(), 0x5A);
         return std::vector<FixtureFile>{{"DUCK.ICO", MakeIcon(7)}, {"OLD.BAX", old}};
     },
     [] {
         Convert("1");
         Key('x');
         Snap();
         Convert("1");
         Convert("2");
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 2u);
         const auto duck = IconColours(MakeIcon(7));
         const auto old = IconColours(MakeIcon(8));
         // The .BAX listing shows both files in the file system's order.
         const bool duck_first = SquareAt(o.snapshots[0], 16, 33) == duck;
         std::vector<ExpectedCell> cells = {{"DUCK", duck}, {"OLD", old}};
         if (!duck_first) std::swap(cells[0], cells[1]);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], cells, View::Bax));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[0], Footer::EndOfList));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[1], cells, View::Bax, {1, 2}));
         ASSERT_TRUE(o.Has("DUCK.BAX") && o.Has("OLD.BAX"));
         EXPECT_TRUE(SameBaxFile(o.files.at("DUCK.BAX"), BaxBytes(duck)));
         // Rewritten from the screen: the junk after the block is gone.
         EXPECT_TRUE(SameBaxFile(o.files.at("OLD.BAX"), BaxBytes(old)));
     }},
    // B on a cell shown under an alias writes the .BAX of that 8.3 name as
    // a file of its own: a long-named .BAX the alias also stands for keeps
    // its data, and takes the next free alias in the .BAX view.
    {"ConversionNeverWritesThroughAnotherFilesAlias",
     [] {
         return std::vector<FixtureFile>{{"my-drawing-one.ico", MakeIcon(3)},
                                         {"my-drawing-two.ico", MakeIcon(4)},
                                         {"my-drawing-two.bax", BaxOfIcon(5)}};
     },
     [] {
         Convert("1");
         Key('x');
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_TRUE(o.Has("MY-DRA~1.BAX"));
         EXPECT_TRUE(SameBaxFile(o.files.at("MY-DRA~1.BAX"), BaxBytes(IconColours(MakeIcon(3)))));
         EXPECT_EQ(o.files.at("my-drawing-two.bax"), f[2].bytes);
         ASSERT_EQ(o.snapshots.size(), 1u);
         // In name order: my-drawing-two.bax before MY-DRA~1.BAX.
         const std::vector<ExpectedCell> cells = {{"MY-DRA~2", IconColours(MakeIcon(5))},
                                                  {"MY-DRA~1", IconColours(MakeIcon(3))}};
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], cells, View::Bax));
     }},
    // ... and over a case twin, the file stored under its own name, it
    // writes that file, never a second name that differs only in case.
    {"ConversionReplacesItsCaseTwin",
     [] {
         return std::vector<FixtureFile>{{"DUCK.ICO", MakeIcon(7)}, {"duck.bax", BaxOfIcon(8)}};
     },
     [] {
         Convert("1");
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         ExpectCleanEsc(o);
         EXPECT_FALSE(o.Has("DUCK.BAX"));
         ASSERT_TRUE(o.Has("duck.bax"));
         EXPECT_TRUE(SameBaxFile(o.files.at("duck.bax"), BaxBytes(IconColours(MakeIcon(7)))));
     }},
    {"EightyBaxFilesPage",
     [] {
         std::vector<FixtureFile> files;
         for (int n = 0; n < 81; ++n) files.push_back({VariedName(n) + ".BAX", BaxOfIcon(n)});
         return files;
     },
     [] {
         Key('x');  // no icons: the end of the icon listing at once
         Snap();
         PageDown();
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 2u);
         const auto cells = ListingCells(o, f, View::Bax);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], Page(cells, 0), View::Bax));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[0], Footer::PageBax));
         EXPECT_NO_DIFF(GridDiff(o.snapshots[1], Page(cells, 1), View::Bax));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[1], Footer::EndOfList));
     }},
    {"InputBoxAndPrompt", [] { return Icons(3); },
     [] {
         fake::ScriptKey('b', 48);
         Snap();  // the line input waits for its first key
         Enter();
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 2u);
         const Picture& p = o.snapshots[0];
         EXPECT_NO_DIFF(TextDiff(p, 29, 3, "         Enter an Icon Number :", 0x10F));
         // Black field, bevel of light (7) and dark (8) grey, light cyan
         // outline; where two lines meet the later one's colour shows.
         struct Area {
             int x1, y1, x2, y2, colour;
         };
         const Area box[] = {
             {270, 438, 316, 438, 11}, {270, 469, 316, 469, 11}, {270, 438, 270, 469, 11},
             {316, 438, 316, 469, 11}, {271, 439, 315, 439, 1},  {271, 439, 271, 468, 1},
             {315, 439, 315, 468, 1},  {272, 440, 313, 440, 7},  {272, 441, 272, 468, 7},
             {273, 441, 312, 441, 8},  {273, 442, 273, 467, 8},  {274, 442, 311, 442, 8},
             {274, 443, 274, 466, 8},  {313, 441, 313, 467, 7},  {314, 440, 314, 467, 7},
             {273, 468, 314, 468, 8},  {274, 467, 313, 467, 7},  {275, 466, 311, 466, 7},
             {312, 442, 312, 466, 0},  {275, 443, 311, 447, 0},  {275, 448, 287, 465, 0},
             {296, 448, 311, 465, 0},
         };
         for (const Area& a : box) EXPECT_NO_DIFF(AreaDiff(p, a.x1, a.y1, a.x2, a.y2, a.colour));
         EXPECT_NO_DIFF(GridDiff(p, ListingCells(o, f, View::Ico), View::Ico));
         // An empty line converts nothing; the key loop takes the box away.
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[1], Footer::EndOfList));
         EXPECT_NO_DIFF(AreaDiff(o.snapshots[1], 270, 438, 316, 447, 1));
         EXPECT_EQ(o.files.size(), 3u);
     }},
    {"KeyTypedAheadIsTakenAtTheFirstWait", [] { return Icons(1); },
     [] {
         fake::QueueKey('x', 45);  // in the buffer before the program starts
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         // X at the end of the icon listing: the .BAX listing, empty here.
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 1u);
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], {}, View::Bax));
         EXPECT_GE(o.ticks, 74u) << "two end-of-list pauses";
     }},
    {"KeyDuringAPauseIsDiscardedAtTheNextWait", [] { return Icons(1); },
     [] {
         // The conversion's pause runs from tick 38; X goes down at 45.
         fake::ScheduleKeyAtTick(45, 'x', 45);
         Convert("1");
         Snap();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         ExpectCleanEsc(o);
         ASSERT_EQ(o.snapshots.size(), 1u);
         EXPECT_EQ(o.ticks, 45u) << "the key ends the pause";
         // Still the icon view: the key was thrown away, not taken as X.
         EXPECT_NO_DIFF(GridDiff(o.snapshots[0], ListingCells(o, f, View::Ico), View::Ico, {1}));
         EXPECT_NO_DIFF(FooterDiff(o.snapshots[0], Footer::EndOfList));
     }},
    {"WindowClosedAtTheKeyWait", [] { return Icons(3); }, [] { fake::ScriptQuit(0); },
     [](const Outcome& o, const std::vector<FixtureFile>&) { ExpectCleanEsc(o); }},
    {"SignalDuringTheLineInput", [] { return Icons(3); },
     [] {
         fake::ScriptKey('b', 48);
         Key('1');
         fake::ScriptQuit(143);
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         EXPECT_EQ(o.status, 143) << o.failure;
         EXPECT_FALSE(o.Has(kRecordFile));
         EXPECT_EQ(o.files.size(), 3u) << "no .BAX file";
     }},
    {"OutOfMemoryEndsWithTheReportOfError7", [] { return Icons(3); },
     [] { fake::ScriptOutOfMemory(); },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         EXPECT_EQ(o.status, 255) << o.failure;
         EXPECT_TRUE(o.Has(kRecordFile)) << "a run-time error leaves the record file";
     }},
    {"FullDiskDuringConversion", [] { return Icons(1); },
     [] {
         Convert("1");
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>&) {
         EXPECT_EQ(o.status, 255) << o.failure;
         EXPECT_TRUE(o.Has(kRecordFile));
     },
     [] {
         RunOptions options;
         options.nearly_full_disk = true;
         return options;
     }()},
    // A save known to fail is not offered: the title says why, and B only
    // rings the bell; the number and ENTER after it are keys the key wait
    // ignores, and the browsing goes on to ESC.
    {"ReadOnlyDiskBRingsTheBellAndDoesNothingElse", [] { return Icons(3); },
     [] {
         fake::ScriptSnapshot();
         Convert("1");
         fake::ScriptSnapshot();
         Esc();
     },
     [](const Outcome& o, const std::vector<FixtureFile>& f) {
         EXPECT_EQ(o.status, 0) << o.failure << o.errors;
         EXPECT_EQ(o.bells, 1);
         ASSERT_EQ(o.snapshots.size(), 2u);
         EXPECT_TRUE(o.snapshots[1] == o.snapshots[0]) << "B changed the screen";
         EXPECT_EQ(o.files.size(), f.size()) << "no file made";
         ASSERT_FALSE(o.titles.empty());
         EXPECT_EQ(o.titles.back(), "icondeck \xE2\x80\x94 " + o.titles.front().substr(13) +
                                        " \xE2\x80\x94 page 1 of 1 \xE2\x80\x94 .BAX files "
                                        "cannot be written here");
         EXPECT_NE(o.errors.find(": Read-only file system; .BAX files cannot be written here\n"),
                   std::string::npos)
             << o.errors;
     },
     [] {
         RunOptions options;
         options.read_only_disk = true;
         return options;
     }()},
};

void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.name;
}

class BrowserScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(BrowserScenario, Runs) {
    const Scenario& s = GetParam();
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = s.fixtures();
    const Outcome o = RunProgram(dir.Path().string(), fixtures, s.script, s.options);
    if (o.skipped) GTEST_SKIP() << "cannot set up: " << o.failure;
    ASSERT_NE(o.status, -1) << o.failure;
    if (!s.scrolls) {
        for (std::size_t i = 0; i < o.snapshots.size(); ++i) {
            EXPECT_EQ(FrameDiff(o.snapshots[i]), "") << "snapshot " << i;
        }
    }
    for (const FixtureFile& f : fixtures) {
        if (f.name.ends_with(".ICO")) {
            EXPECT_TRUE(o.Has(f.name) && o.files.at(f.name) == f.bytes) << f.name;
        }
    }
    s.check(o, fixtures);
}

INSTANTIATE_TEST_SUITE_P(App, BrowserScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the conversion dialog's input ----

struct Typed {
    const char* name;
    std::vector<std::string> lines;  // a refused line is followed by the next
    int cell;                        // converted cell, 0 for none
    int status = 0;
};

const Typed kTyped[] = {
    {"Plain", {"7"}, 7},
    {"StopsAtThePoint", {"7.4"}, 7},
    {"PlusSign", {"+7"}, 7},
    {"TrailingLetters", {"12ab"}, 12},
    {"Zero", {"0"}, 0},
    {"Negative", {"-3"}, 0},
    {"Letters", {"abc"}, 0},
    {"EmptyLine", {""}, 0},
    {"AboveTheCount", {"13"}, 0},
    {"CommaRedoFromStart", {"1,2", "3"}, 3},
    {"BeyondThirtyTwoBits", {"99999999999"}, 0, 255},
};

void PrintTo(const Typed& t, std::ostream* out) {
    *out << t.name;
}

class ConversionInput : public ::testing::TestWithParam<Typed> {};

TEST_P(ConversionInput, ConvertsTheCellOrNothing) {
    const Typed& typed = GetParam();
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(12);
    // The end-of-list pause runs to tick 37; the message of a conversion
    // then stands from tick 38 to 56.
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [&] {
        fake::ScheduleSnapshotAtTick(45);
        fake::ScriptKey('b', 48);
        for (const std::string& line : typed.lines) {
            fake::ScriptText(line);
            Enter();
        }
        Snap();
        Esc();
    });
    ASSERT_EQ(o.status, typed.status) << o.failure;
    const auto cells = ListingCells(o, fixtures, View::Ico);
    std::vector<std::string> made;
    for (const auto& [name, bytes] : o.files) {
        if (name.ends_with(".BAX")) made.push_back(name);
    }
    if (typed.status != 0) {
        EXPECT_TRUE(made.empty());
        EXPECT_TRUE(o.Has(kRecordFile));
        return;
    }
    EXPECT_FALSE(o.Has(kRecordFile));
    const Picture& after = o.snapshots.back();
    // The key loop has taken the box away and put its prompt back; an echo
    // beyond column 39 and a scrolled console stay until the next footer.
    EXPECT_EQ(AreaDiff(after, 270, 438, 287, 469, 1), "");
    if (typed.lines.size() == 1 && typed.lines[0].size() <= 3) {
        EXPECT_EQ(FooterDiff(after, Footer::EndOfList), "");
    }
    if (typed.cell == 0) {
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(o.snapshots.size(), 1u);
        EXPECT_EQ(GridDiff(after, cells, View::Ico), "");
        return;
    }
    const ExpectedCell& cell = cells[static_cast<std::size_t>(typed.cell - 1)];
    ASSERT_EQ(made, std::vector<std::string>{cell.base_name + ".BAX"});
    const auto& file = o.files.at(made[0]);
    ASSERT_EQ(file.size(), 671u);
    EXPECT_TRUE(SameBaxFile(file, BaxBytes(cell.colours)));
    if (typed.lines.size() > 1) {
        // "Redo from start" scrolled the screen, and it stays so.
        EXPECT_EQ(TextDiff(after, 28, 1, "Redo from start", 0x00F), "");
        return;
    }
    ASSERT_EQ(o.snapshots.size(), 2u);
    EXPECT_EQ(TextDiff(o.snapshots[0], 29, 12, "       .BAX File Made ", 0x10E), "");
    const std::string& t = typed.lines[0];
    if (t == std::to_string(typed.cell)) {
        // The number's digits and the name in blue; everything else as it was.
        EXPECT_EQ(GridDiff(after, cells, View::Ico, {typed.cell}), "");
        return;
    }
    // The typed text as typed, from the digits' column on, over the image's
    // upper rows when it is longer than the number.
    const CellPlace at = CellOf(typed.cell);
    const int col = typed.cell <= 9 ? at.label_col - 3 : at.label_col - 4;
    EXPECT_EQ(TextDiff(after, at.label_row - 2, col, t, 0x701), "");
    const int len = static_cast<int>(cell.base_name.size());
    EXPECT_EQ(TextDiff(after, at.label_row, at.label_col - (len + 1) / 2, cell.base_name, 0x701),
              "");
}

INSTANTIATE_TEST_SUITE_P(App, ConversionInput, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a conversion captures ----

// The typed line may scroll the console (a 45th character, "Redo from start")
// and with it the grid; the .BAX file still holds the cell's own picture, in
// either view, also when the scroll came from an earlier dialog on the page.
struct Capture {
    const char* name;
    View view;
    std::vector<std::vector<std::string>> dialogs;  // the lines typed into each B
    std::vector<int> cells;                         // the cell each dialog converts
    bool scrolls;                                   // whether the screen scrolled
};

const Capture kCaptures[] = {
    {"FortyFourCharactersStayOnTheRow", View::Ico, {{std::string(43, '0') + "3"}}, {3}, false},
    {"FortyFifthCharacterScrolls", View::Ico, {{std::string(44, '0') + "3"}}, {3}, true},
    {"LongestLine", View::Ico, {{std::string(254, '0') + "1"}}, {1}, true},
    {"RedoFromStart", View::Ico, {{"1,2", "5"}}, {5}, true},
    {"AfterAnEarlierDialogScrolled", View::Ico, {{"1,2", "5"}, {"2"}}, {5, 2}, true},
    {"BaxViewRedoFromStart", View::Bax, {{"1,2", "4"}}, {4}, true},
};

void PrintTo(const Capture& c, std::ostream* out) {
    *out << c.name;
}

class ConversionCapture : public ::testing::TestWithParam<Capture> {};

TEST_P(ConversionCapture, SavesTheCellsOwnPictureWhateverTheInputDidToTheScreen) {
    const Capture& c = GetParam();
    TempDir dir(false);
    std::vector<FixtureFile> fixtures;
    for (int n = 0; n < 6; ++n) {
        if (c.view == View::Bax) {
            fixtures.push_back({VariedName(n) + ".BAX", BaxOfIcon(n)});
        } else {
            fixtures.push_back({VariedName(n) + ".ICO", MakeIcon(n)});
        }
    }
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [&] {
        // The .BAX files are shown by X at the end of the (empty) icon listing.
        if (c.view == View::Bax) Key('x');
        for (const auto& lines : c.dialogs) {
            fake::ScriptKey('b', 48);
            for (const std::string& line : lines) {
                fake::ScriptText(line);
                Enter();
            }
            Snap();
        }
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    const auto cells = ListingCells(o, fixtures, c.view);
    ASSERT_EQ(cells.size(), fixtures.size());
    ASSERT_EQ(o.snapshots.size(), c.dialogs.size());
    EXPECT_EQ(FrameDiff(o.snapshots.back()) != "", c.scrolls);
    for (int k : c.cells) {
        const ExpectedCell& cell = cells[static_cast<std::size_t>(k - 1)];
        const std::string name = cell.base_name + ".BAX";
        ASSERT_TRUE(o.Has(name)) << name;
        EXPECT_TRUE(SameBaxFile(o.files.at(name), BaxBytes(cell.colours))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(App, ConversionCapture, ::testing::ValuesIn(kCaptures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- long sessions ----

// Listings and pages follow each other in loops: a thousand restarts reach
// no deeper into the stack and take no more memory than two.
TEST(BrowserSession, ManyRestartsAndPagesKeepStackAndMemoryFlat) {
    const auto run = [](int page_downs, const std::vector<FixtureFile>& fixtures) {
        TempDir dir(false);
        return RunProgram(dir.Path().string(), fixtures, [&] {
            for (int i = 0; i < page_downs; ++i) PageDown();
            Esc();
        });
    };
    for (const auto& [few, many, fixtures] :
         {std::tuple{2, 1000, std::vector<FixtureFile>{}}, std::tuple{4, 40, Icons(81)}}) {
        const Outcome short_run = run(few, fixtures);
        const Outcome long_run = run(many, fixtures);
        ASSERT_EQ(short_run.status, 0) << short_run.failure;
        ASSERT_EQ(long_run.status, 0) << long_run.failure;
        EXPECT_GT(short_run.stack_bytes, 0);
        EXPECT_LE(long_run.stack_bytes, short_run.stack_bytes + 256) << many << " page commands";
        EXPECT_LE(long_run.rss_growth_kb, short_run.rss_growth_kb + 512)
            << many << " page commands";
    }
}

}  // namespace
}  // namespace icondeck::testing
