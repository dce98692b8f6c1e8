// The keys that other viewers have, with the scripted platform: HOME and END
// go to the first and the last page, CTRL+G and a number to that page, Q and
// CTRL+Q end as ESC does, F1 shows the keys; and --integer-scale reaches the
// window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/browser/command_options.h"
#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

constexpr const char* kDash = " \u2014 ";

std::vector<FixtureFile> Icons(int count) {
    std::vector<FixtureFile> files;
    for (int n = 0; n < count; ++n)
        files.push_back({NumberedName('I', 1000 + n, "ICO"), MakeIcon(n)});
    return files;
}

void Home() {
    fake::ScriptKey(0, 71);
}
void End() {
    fake::ScriptKey(0, 79);
}
void PageUp() {
    fake::ScriptKey(0, 73);
}
void CtrlG() {
    fake::ScriptKey(7, 34);
}
void Backspace() {
    fake::ScriptKey(8, 14);
}

std::string PageTitle(const TempDir& dir, const std::string& page) {
    return "icondeck" + std::string(kDash) + dir.Path().filename().string() + kDash + "page " +
           page;
}

// The titles after the first page's count, which the start sets; each
// follows the title it replaced.
std::vector<std::string> TitlesAfterStart(const Outcome& o, const TempDir& dir) {
    const std::string first = PageTitle(dir, "1 of 3");
    std::vector<std::string> after;
    bool started = false;
    for (const std::string& title : o.titles) {
        if (started) after.push_back(title);
        started = started || title == first;
    }
    return after;
}

TEST(HomeAndEnd, GoToTheFirstAndTheLastPageListingThePagesBetween) {
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(170);  // pages of 80, 80 and 10
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
        fake::ScriptSnapshot();  // 0: page 1
        PageDown();
        PageDown();
        fake::ScriptSnapshot();  // 1: page 3 by PAGE DOWN, the end of the listing
        Home();
        fake::ScriptSnapshot();  // 2: page 1 again
        Home();
        fake::ScriptSnapshot();  // 3: HOME on the first page stays
        End();
        fake::ScriptSnapshot();  // 4: page 3 and its end
        End();
        fake::ScriptSnapshot();  // 5: END at the end stays
        PageUp();
        fake::ScriptSnapshot();  // 6: page 2, the listing under way again
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    EXPECT_FALSE(o.Has("TEMP.VLT"));
    ASSERT_EQ(o.snapshots.size(), 7u);
    EXPECT_TRUE(o.snapshots[2] == o.snapshots[0]) << "HOME";
    EXPECT_TRUE(o.snapshots[3] == o.snapshots[0]) << "HOME on the first page";
    EXPECT_TRUE(o.snapshots[4] == o.snapshots[1]) << "END";
    EXPECT_TRUE(o.snapshots[5] == o.snapshots[1]) << "END at the end";
    EXPECT_NE(o.snapshots[6], o.snapshots[0]);
    EXPECT_NE(o.snapshots[6], o.snapshots[1]);
    const std::vector<std::string> expected = {
        PageTitle(dir, "2 of 3"), PageTitle(dir, "3 of 3"), PageTitle(dir, "1 of 3"),
        PageTitle(dir, "3 of 3"), PageTitle(dir, "2 of 3"),
    };
    EXPECT_EQ(TitlesAfterStart(o, dir), expected);
}

// END from the first page of a fresh listing: the pages before the last are
// listed without being painted (the title never names them), and the last
// page is the one PAGE DOWN would reach, in the .BAX view too.
TEST(HomeAndEnd, EndFromTheFirstPageShowsTheLastAsPagingDownDoes) {
    struct Case {
        const char* what;
        BrowseMode view;
        std::string extension;
    };
    for (const Case& c :
         {Case{"icons", BrowseMode::Ico, "ICO"}, Case{".BAX", BrowseMode::Bax, "BAX"}}) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        std::vector<FixtureFile> fixtures;
        for (int n = 0; n < 170; ++n) {
            const std::vector<std::uint8_t> icon = MakeIcon(n);
            fixtures.push_back({NumberedName('F', n, c.extension.c_str()),
                                c.view == BrowseMode::Bax ? BaxBytes(IconColours(icon)) : icon});
        }
        const BrowseStart start{c.view, fixtures[0].name};
        const Outcome by_end = RunProgram(
            dir.Path().string(), fixtures,
            [] {
                End();
                fake::ScriptSnapshot();
                Esc();
            },
            {}, start);
        TempDir again(false);
        const Outcome by_page_down = RunProgram(
            again.Path().string(), fixtures,
            [] {
                PageDown();
                PageDown();
                fake::ScriptSnapshot();
                Esc();
            },
            {}, start);
        ASSERT_EQ(by_end.status, 0) << by_end.failure;
        ASSERT_EQ(by_page_down.status, 0) << by_page_down.failure;
        ASSERT_EQ(by_end.snapshots.size(), 1u);
        ASSERT_EQ(by_page_down.snapshots.size(), 1u);
        EXPECT_TRUE(by_end.snapshots[0] == by_page_down.snapshots[0]);
        const std::string bax = c.view == BrowseMode::Bax ? ".BAX " : "";
        ASSERT_FALSE(by_end.titles.empty());
        EXPECT_TRUE(by_end.titles.back().ends_with(bax + "page 3 of 3")) << by_end.titles.back();
        for (const std::string& title : by_end.titles) {
            EXPECT_EQ(title.find("page 2"), std::string::npos)
                << "END showed the page between: " << title;
        }
    }
}

// The .BAX view of a large directory is END, then X.
TEST(HomeAndEnd, EndThenXListsTheBaxFiles) {
    TempDir dir(false);
    std::vector<FixtureFile> fixtures = Icons(170);
    for (int n = 0; n < 3; ++n) {
        fixtures.push_back({NumberedName('B', n, "BAX"), BaxBytes(IconColours(MakeIcon(500 + n)))});
    }
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
        End();
        fake::ScriptKey('x', 45);
        fake::ScriptSnapshot();
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 1u);
    ASSERT_FALSE(o.titles.empty());
    EXPECT_TRUE(o.titles.back().ends_with(".BAX page 1 of 1")) << o.titles.back();
    const CellPlace at = CellOf(3);
    EXPECT_TRUE(SquareAt(o.snapshots[0], at.x, at.y) == IconColours(MakeIcon(502)));
}

TEST(GoToPage, ANumberTypedInTheTitleGoesToItsPageAndAnythingElseStays) {
    TempDir dir(false);
    const std::vector<FixtureFile> fixtures = Icons(170);
    const Outcome o = RunProgram(dir.Path().string(), fixtures, [] {
        fake::ScriptSnapshot();  // 0: page 1
        CtrlG();
        fake::ScriptText("3");
        fake::ScriptSnapshot();  // 1: the number is not on the screen
        Backspace();
        fake::ScriptText("2");
        Enter();
        fake::ScriptSnapshot();  // 2: page 2
        CtrlG();
        fake::ScriptText("9");
        Enter();
        fake::ScriptSnapshot();  // 3: no page 9: page 2 stays
        CtrlG();
        fake::ScriptText("1");
        Esc();
        fake::ScriptSnapshot();  // 4: ESC: page 2 stays
        CtrlG();
        fake::ScriptText("0");
        Enter();
        CtrlG();
        Enter();
        fake::ScriptSnapshot();  // 5: 0 and nothing typed: page 2 stays
        CtrlG();
        fake::ScriptText("3");
        Enter();
        fake::ScriptSnapshot();  // 6: page 3, the end of the listing
        CtrlG();
        fake::ScriptText("1");
        Enter();
        fake::ScriptSnapshot();  // 7: page 1 again
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 8u);
    EXPECT_TRUE(o.snapshots[1] == o.snapshots[0]) << "the number typed showed on the screen";
    EXPECT_NE(o.snapshots[2], o.snapshots[0]);
    for (int i : {3, 4, 5}) EXPECT_TRUE(o.snapshots[i] == o.snapshots[2]) << "snapshot " << i;
    EXPECT_NE(o.snapshots[6], o.snapshots[2]);
    EXPECT_TRUE(o.snapshots[7] == o.snapshots[0]);

    const std::string one = PageTitle(dir, "1 of 3");
    const std::string two = PageTitle(dir, "2 of 3");
    const std::string ask = " \u2014 go to page ";
    const std::vector<std::string> expected = {
        one + ask,
        one + ask + "3",
        one + ask,
        one + ask + "2",
        one,
        two,  // to page 2
        two + ask,
        two + ask + "9",
        two,  // no page 9
        two + ask,
        two + ask + "1",
        two,  // ESC
        two + ask,
        two + ask + "0",
        two,  // 0
        two + ask,
        two,  // nothing typed
        two + ask,
        two + ask + "3",
        two,
        PageTitle(dir, "3 of 3"),  // to page 3
        PageTitle(dir, "3 of 3") + ask,
        PageTitle(dir, "3 of 3") + ask + "1",
        PageTitle(dir, "3 of 3"),
        one,  // back to page 1
    };
    EXPECT_EQ(TitlesAfterStart(o, dir), expected);
}

// What --help prints, read back from stdout.
std::string HelpText() {
    std::fflush(stdout);
    std::FILE* captured = std::tmpfile();
    const int saved = ::dup(1);
    ::dup2(::fileno(captured), 1);
    Answer(Asked::Help);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::rewind(captured);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, captured)) > 0;)
        text.append(buffer, n);
    std::fclose(captured);
    return text;
}

TEST(KeysWindow, F1ShowsTheKeysOfTheHelpAndLeavesThePageAsItWas) {
    TempDir dir(false);
    const Outcome o = RunProgram(dir.Path().string(), Icons(3), [] {
        fake::ScriptSnapshot();
        fake::ScriptKey(0, 59);
        fake::ScriptSnapshot();
        Esc();
    });
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 2u);
    EXPECT_TRUE(o.snapshots[1] == o.snapshots[0]);
    ASSERT_EQ(o.messages.size(), 1u);
    const std::string title = "icondeck \u2014 keys\n";
    ASSERT_TRUE(o.messages[0].starts_with(title)) << o.messages[0];
    const std::string keys = o.messages[0].substr(title.size());
    const std::string help = HelpText();
    EXPECT_TRUE(keys.starts_with("Keys in the window:\n")) << keys;
    EXPECT_NE(help.find(keys), std::string::npos) << "not the list of --help:\n" << keys;
    for (const char* key : {"HOME", "END", "CTRL+G", "Q", "F1", "ESC", "PAGE DOWN"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
}

TEST(QuitKeys, QAndCtrlQEndAsEscDoesButAQTypedInTheDialogIsInput) {
    struct Case {
        const char* what;
        std::uint8_t character, scan;
    };
    for (const Case& c : {Case{"Q", 'Q', 16}, Case{"q", 'q', 16}, Case{"CTRL+Q", 17, 16}}) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        const Outcome o = RunProgram(dir.Path().string(), Icons(100), [&c] {
            // In the dialog Q is typed, and taken back: cell 1 is converted.
            fake::ScriptKey('b', 48);
            fake::ScriptKey('q', 16);
            Backspace();
            fake::ScriptText("1");
            Enter();
            fake::ScriptSnapshot();
            fake::ScriptKey(c.character, c.scan);
        });
        EXPECT_EQ(o.status, 0) << o.failure;
        EXPECT_EQ(o.snapshots.size(), 1u);
        EXPECT_TRUE(o.Has("I1000.BAX"));
        EXPECT_FALSE(o.Has("TEMP.VLT"));
        EXPECT_FALSE(o.window_open_at_end);
    }
}

TEST(IntegerScale, TheStartTellsTheWindowWhetherToKeepToWholeMultiples) {
    for (const bool whole_only : {false, true}) {
        SCOPED_TRACE(whole_only ? "--integer-scale" : "sharp scaling");
        TempDir dir(false);
        BrowseStart start;
        start.whole_scales_only = whole_only;
        const Outcome o = RunProgram(
            dir.Path().string(), Icons(1), [] { Esc(); }, {}, start);
        ASSERT_EQ(o.status, 0) << o.failure;
        EXPECT_EQ(o.whole_scales_only, whole_only);
    }
}

}  // namespace
}  // namespace icondeck::testing
