// Moving about a listing in the real window: PAGE UP and the mouse wheel show
// the pages exactly as they were first shown, the title names the page, a
// click chooses the dialog's cell, a file named on the command line opens its
// page, and stderr says what the listing passed over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDash = " \u2014 ";
constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;
constexpr int kLeftButton = 1;

void WriteIcons(const TempDir& dir, int count, const std::string& sub = "") {
    if (!sub.empty()) std::filesystem::create_directory(dir.Path() / sub);
    const std::string prefix = sub.empty() ? "" : sub + "/";
    for (int n = 0; n < count; ++n) {
        dir.Write(prefix + NumberedName('I', 1000 + n, "ICO"), MakeIcon(n));
    }
}

// The window once its title matches the pattern and its picture has
// settled (two screenshots alike); throws when that does not come.
WindowPicture Settled(XvfbSession& x, const std::string& title) {
    const std::regex pattern(title);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    std::optional<WindowPicture> last;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = x.WindowTitle();
        if (std::regex_match(seen, pattern)) {
            try {
                WindowPicture now = x.Screenshot();
                if (last && last->pixels == now.pixels) return now;
                last = std::move(now);
            } catch (const std::runtime_error&) {
                last.reset();  // a frame caught while it was drawn
            }
        }
        std::this_thread::sleep_for(150ms);
    }
    throw std::runtime_error("the window did not settle on \"" + title + "\"; its title: " + seen);
}

// The window's picture coordinates as the window's own.
int WindowCoordinate(const WindowPicture& p, int picture_coordinate) {
    return picture_coordinate * p.scale + p.scale / 2;
}

Picture PixelsOf(const WindowPicture& p) {
    return p.pixels;
}

TEST(PagingWindow, PageUpAndTheWheelShowEachPageAsFirstShownAndTheTitleNamesIt) {
    TempDir dir(false);
    WriteIcons(dir, 170);  // pages of 80, 80 and 10
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::string page = "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                             std::string(kDash) + "page ";

    const WindowPicture first = Settled(x, page + "1 of 3");
    ASSERT_TRUE(x.SendKeys({"Page_Down"}));
    const WindowPicture second = Settled(x, page + "2 of 3");
    EXPECT_NE(PixelsOf(first), PixelsOf(second));

    ASSERT_TRUE(x.SendKeys({"Page_Up"}));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "1 of 3")) == PixelsOf(first)) << "PAGE UP";
    const int inside_x = WindowCoordinate(first, 320);
    const int inside_y = WindowCoordinate(first, 200);
    ASSERT_TRUE(x.MouseButton(kWheelDown, inside_x, inside_y));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "2 of 3")) == PixelsOf(second)) << "wheel down";
    ASSERT_TRUE(x.MouseButton(kWheelUp, inside_x, inside_y));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "1 of 3")) == PixelsOf(first)) << "wheel up";

    // Nothing before the first page: neither key nor wheel changes a pixel.
    ASSERT_TRUE(x.MouseButton(kWheelUp, inside_x, inside_y));
    ASSERT_TRUE(x.SendKeys({"Page_Up"}));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(PixelsOf(Settled(x, page + "1 of 3")) == PixelsOf(first)) << "on the first page";

    // The last page, by the wheel, and back from its end to the page before.
    ASSERT_TRUE(x.MouseButton(kWheelDown, inside_x, inside_y));
    Settled(x, page + "2 of 3");
    ASSERT_TRUE(x.SendKeys({"Page_Down"}));
    Settled(x, page + "3 of 3");
    // A notch during the end-of-list pause would end it and be dropped, as
    // a key would; after it, the wheel pages.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(x.MouseButton(kWheelUp, inside_x, inside_y));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "2 of 3")) == PixelsOf(second)) << "back from the end";

    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
}

// While the rest of a large listing is still counted, a page painted is on
// the screen whole within a frame: the first page with its key prompt, and
// after PAGE DOWN the next page with no picture in between (its first cell
// alone). Each picture is taken while the title has no page count yet, so
// the count was still running.
TEST(PagingWindow, APagePaintedWhileTheRestIsCountedIsShownWhole) {
    // Many names of a few icon files (hard links), so the count runs long
    // and the directory costs little disk.
    constexpr int kEntries = 299'990;  // the last page not full
    constexpr int kPictures = 16;
    constexpr int kFirstNumber = 100'000;  // names of one length
    TempDir dir(false);
    std::filesystem::create_directory(dir.Path() / "pictures");
    for (int n = 0; n < kPictures; ++n) {
        dir.Write("pictures/" + NumberedName('P', n, "ICO"), MakeIcon(n));
    }
    for (int n = 0; n < kEntries; ++n) {
        const auto source = dir.Path() / "pictures" / NumberedName('P', n % kPictures, "ICO");
        const auto name = dir.Path() / NumberedName('I', kFirstNumber + n, "ICO");
        ASSERT_EQ(link(source.c_str(), name.c_str()), 0) << name;
    }
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::string page = "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                             std::string(kDash) + "page ";
    const std::string counted = " of " + std::to_string(kEntries / 80 + 1);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The pictures taken a frame or more after the title named the page,
    // until the count ends; each with whether the count was still running
    // after it was taken.
    const auto pictures_while_counting = [&](const std::string& title) {
        std::vector<std::pair<Picture, bool>> seen;
        while (x.WindowTitle() != title && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        for (bool counting = true; counting && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(50ms);
            try {
                Picture shot = x.Screenshot().pixels;
                counting = x.WindowTitle() == title;
                seen.emplace_back(std::move(shot), counting);
            } catch (const std::runtime_error&) {
                // A frame caught while it was drawn.
            }
        }
        return seen;
    };
    const auto count_whole = [](const auto& seen, const Picture& whole) {
        int whole_while_counting = 0;
        for (const auto& [shot, counting] : seen) {
            whole_while_counting += counting && shot == whole;
        }
        return whole_while_counting;
    };

    const auto first_seen = pictures_while_counting(page + "1");
    const WindowPicture first = Settled(x, page + "1" + counted);
    int taken_while_counting = 0;
    for (const auto& [shot, counting] : first_seen) taken_while_counting += counting;
    ASSERT_GT(taken_while_counting, 0) << "the count ended before a picture was taken";
    EXPECT_EQ(count_whole(first_seen, first.pixels), taken_while_counting)
        << "the first page was not shown whole while the rest was counted";

    x.SendKeyUntilEnd("Escape");
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();

    // A second start: SHIFT halts the count once the first page is named (a
    // key going down does; the count goes on once the next page is
    // painted), so that PAGE DOWN meets it still running.
    XvfbSession again;
    again.Start({ICONDECK_BINARY}, dir.Path());
    again.FindWindow();
    while (again.WindowTitle() != page + "1" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(again.SendKeys({"shift"}));
    const WindowPicture halted = Settled(again, page + "1");
    ASSERT_EQ(again.WindowTitle(), page + "1") << "the count was over before SHIFT halted it";
    ASSERT_TRUE(again.SendKeys({"Page_Down"}));
    std::vector<std::pair<Picture, bool>> second_seen;
    for (bool counting = true; counting && std::chrono::steady_clock::now() < deadline;) {
        try {
            Picture shot = again.Screenshot().pixels;
            counting = again.WindowTitle() == page + "2";
            second_seen.emplace_back(std::move(shot), counting);
        } catch (const std::runtime_error&) {
            // A frame caught while it was drawn.
        }
    }
    const WindowPicture second = Settled(again, page + "2" + counted);
    for (std::size_t i = 0; i < second_seen.size(); ++i) {
        const Picture& shot = second_seen[i].first;
        EXPECT_TRUE(shot == halted.pixels || shot == second.pixels)
            << "picture " << i << " of " << second_seen.size() << " is neither page whole";
    }
    EXPECT_GT(count_whole(second_seen, second.pixels), 0) << second_seen.size() << " pictures";
    again.SendKeyUntilEnd("Escape");
    EXPECT_EQ(again.Wait(10s), std::optional<int>(0)) << again.Errors();
}

TEST(PagingWindow, HomeEndAndCtrlGWithANumberGoToTheirPages) {
    TempDir dir(false);
    WriteIcons(dir, 170);  // pages of 80, 80 and 10
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::string page = "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                             std::string(kDash) + "page ";
    const WindowPicture first = Settled(x, page + "1 of 3");
    ASSERT_TRUE(x.SendKeys({"End"}));
    const WindowPicture last = Settled(x, page + "3 of 3");
    EXPECT_NE(PixelsOf(first), PixelsOf(last));
    std::this_thread::sleep_for(2500ms);  // the end-of-list pause
    ASSERT_TRUE(x.SendKeys({"Home"}));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "1 of 3")) == PixelsOf(first)) << "HOME";

    // The number typed shows in the title only; ESC leaves the page as it is.
    ASSERT_TRUE(x.SendKeys({"ctrl+g", "3"}));
    const WindowPicture asking = Settled(x, page + "1 of 3 \u2014 go to page 3");
    EXPECT_TRUE(PixelsOf(asking) == PixelsOf(first));
    ASSERT_TRUE(x.SendKeys({"Escape"}));
    Settled(x, page + "1 of 3");
    ASSERT_TRUE(x.SendKeys({"ctrl+g", "2", "Return"}));
    const WindowPicture second = Settled(x, page + "2 of 3");
    EXPECT_NE(PixelsOf(second), PixelsOf(first));
    // Page 2 by PAGE DOWN is the same page.
    ASSERT_TRUE(x.SendKeys({"Page_Up"}));
    Settled(x, page + "1 of 3");
    ASSERT_TRUE(x.SendKeys({"Page_Down"}));
    EXPECT_TRUE(PixelsOf(Settled(x, page + "2 of 3")) == PixelsOf(second));

    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
}

TEST(PagingWindow, QAndCtrlQQuitButInTheDialogQIsTyped) {
    for (const std::string quit : {"q", "Q", "ctrl+q"}) {
        SCOPED_TRACE(quit);
        TempDir dir(false);
        WriteIcons(dir, 90);
        XvfbSession x;
        x.Start({ICONDECK_BINARY}, dir.Path());
        x.FindWindow();
        Settled(x, "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                       std::string(kDash) + "page 1 of 2");
        // q typed into the box, taken back, and cell 1 converted.
        ASSERT_TRUE(x.SendKeys({"b", "q", "BackSpace", "1", "Return"}));
        ASSERT_TRUE(AppearsWithin(dir.Path() / "I1000.BAX", 10s)) << x.Errors();
        std::this_thread::sleep_for(1500ms);  // the "made" message's second
        x.SendKeys({quit});
        EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "TEMP.VLT"));
    }
}

TEST(PagingWindow, F1ShowsTheKeysInAMessageWindowAndTheProgramGoesOn) {
    TempDir dir(false);
    WriteIcons(dir, 90);
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::string title = "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                              std::string(kDash) + "page 1 of 2";
    const WindowPicture shown = Settled(x, title);
    ASSERT_TRUE(x.SendKeys({"F1"}));
    const std::string keys = x.WindowNamed("icondeck \u2014 keys", 10s);
    ASSERT_FALSE(keys.empty()) << "no message window";
    ASSERT_TRUE(x.SendKeysTo(keys, {"Return"}));
    // Closed, the page is as it was, and the keys reach the program again;
    // while the window was open they could not.
    EXPECT_TRUE(PixelsOf(Settled(x, title)) == PixelsOf(shown));
    ASSERT_TRUE(x.SendKeys({"Page_Down"}));
    Settled(x, "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                   std::string(kDash) + "page 2 of 2");
    EXPECT_EQ(x.WindowNamed("icondeck \u2014 keys", 0ms), "");
    x.SendKeyUntilEnd("Escape");
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
}

TEST(PagingWindow, AClickOnACellInTheDialogConvertsThatCell) {
    TempDir dir(false);
    WriteIcons(dir, 12);
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::string title = "icondeck" + std::string(kDash) + dir.Path().filename().string() +
                              std::string(kDash) + "page 1 of 1";
    Settled(x, title);
    // After the end-of-list pause the key wait has the page.
    std::this_thread::sleep_for(2500ms);
    const WindowPicture shown = Settled(x, title);
    const CellPlace cell = CellOf(5);
    const std::vector<std::uint8_t> square = SquareAt(shown.pixels, cell.x, cell.y);
    std::string icon;
    for (int n = 0; n < 12; ++n) {
        if (IconColours(MakeIcon(n)) == square) icon = NumberedName('I', 1000 + n, "ICO");
    }
    ASSERT_FALSE(icon.empty());
    const std::string bax = icon.substr(0, icon.find('.')) + ".BAX";

    // A click outside every cell chooses nothing; one on cell 5 converts it.
    ASSERT_TRUE(x.SendKeys({"b"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(
        x.MouseButton(kLeftButton, WindowCoordinate(shown, 320), WindowCoordinate(shown, 8)));
    ASSERT_TRUE(x.MouseButton(kLeftButton, WindowCoordinate(shown, cell.x + 16),
                              WindowCoordinate(shown, cell.y + 16)));
    ASSERT_TRUE(AppearsWithin(dir.Path() / bax, 10s)) << x.Errors();
    std::this_thread::sleep_for(1500ms);  // the "made" message's second
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
    EXPECT_TRUE(SameBaxFile(dir.Read(bax), BaxBytes(square)));
    int made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        made += entry.path().extension() == ".BAX";
    }
    EXPECT_EQ(made, 1);
}

TEST(PagingWindow, AFileOperandOpensItsPageAndStderrSaysWhatWasPassedOver) {
    struct Case {
        const char* what;
        std::string operand;  // from the session's directory
        std::string title;    // after "icondeck — "
        std::string errors;
        int picture = -1;  // the seed of the picture its page shows, -1 for a directory
    };
    TempDir root(false);
    WriteIcons(root, 170, "deck");
    std::vector<std::uint8_t> big = MakeIcon(7);
    big.push_back(0);
    root.Write("deck/BIG.ICO", big);
    // Shown under the alias I1120-~1.ICO, just before I1120.ICO on page 2.
    root.Write("deck/i1120-folder-documents.ico", MakeIcon(300));
    // 80 .BAX files fill a page: the one with the long name is on the second.
    for (int n = 0; n < 80; ++n) {
        root.Write("deck/" + NumberedName('B', 1000 + n, "BAX"),
                   BaxBytes(IconColours(MakeIcon(600 + n))));
    }
    root.Write("deck/my-sprite.bax", BaxBytes(IconColours(MakeIcon(400))));
    std::filesystem::create_symlink("deck/I1130.ICO", root.Path() / "link.ico");
    std::filesystem::create_directory(root.Path() / "empty");
    const std::string skipped = "icondeck: 1 .ICO file skipped, not 766 or 671 bytes: BIG.ICO\n";
    const Case cases[] = {
        {"an icon on the third page", "deck/I1165.ICO", "deck \u2014 page 3 of 3", skipped, 165},
        {"an icon on the first page, lower case", "deck/i1003.ico", "deck \u2014 page 1 of 3",
         skipped, 3},
        {"an icon shown under an alias", "deck/i1120-folder-documents.ico",
         "deck \u2014 page 2 of 3", skipped, 300},
        {"a link to an icon of the folder", "link.ico", "deck \u2014 page 2 of 3", skipped, 130},
        {"a .BAX file shown under an alias", "deck/my-sprite.bax", "deck \u2014 .BAX page 2 of 2",
         "", 400},
        {"a directory with nothing to show", "empty", "empty \u2014 page 1 of 1",
         "icondeck: empty: no .ICO files of 766 or 671 bytes\n"},
    };
    std::filesystem::rename(root.Path() / "deck/I1003.ICO", root.Path() / "deck/i1003.ico");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A server of its own for each case: nothing of an ended program
        // (a window id handed out again, a key still on its way) can reach
        // the next one.
        XvfbSession x;
        x.Start({ICONDECK_BINARY, c.operand}, root.Path());
        x.FindWindow();
        const WindowPicture shown = Settled(x, "icondeck" + std::string(kDash) + c.title);
        if (c.picture >= 0) {
            // The page shown holds the file's own picture.
            bool held = false;
            for (int cell = 1; cell <= 80 && !held; ++cell) {
                const CellPlace at = CellOf(cell);
                held = SquareAt(shown.pixels, at.x, at.y) == IconColours(MakeIcon(c.picture));
            }
            EXPECT_TRUE(held);
        }
        // Nothing to show is said in a message window too, after the end of
        // the listing's message: stderr is no terminal here, as from the
        // desktop.
        if (c.operand == "empty") {
            EXPECT_TRUE(x.CloseMessageWindow()) << "no message window";
        }
        x.SendKeyUntilEnd("Escape");
        EXPECT_EQ(x.Wait(10s), std::optional<int>(0));
        EXPECT_EQ(x.Errors(), c.errors);
    }
}

}  // namespace
}  // namespace icondeck::testing
