// The real program in directories that are not its own to write. A
// read-only bind mount of a temporary directory, in a mount namespace of the
// program's own: it shows the same page as anywhere else, ends with ESC and
// status 0, leaves the directory as it was, and says once on stderr and in
// its title why nothing can be saved there; B only rings the bell. A
// directory another copy of the program is browsing: both copies browse it,
// each with a record file of its own, and a .BAX converted in both is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

// Mounts the directory given as $1 read-only over itself, enters it and
// becomes the program given as $2.
constexpr const char* kReadOnlyShell =
    "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && cd \"$1\" && exec \"$2\"";

// How a mount namespace of its own is had here, tried on dir as the program
// will have it: as root directly, else inside a user namespace that maps the
// user to root; nothing when neither works.
std::optional<std::vector<std::string>> PrivateMountCommand(const std::filesystem::path& dir) {
    const std::vector<std::vector<std::string>> ways = {
        {"unshare", "--mount", "--propagation", "private"},
        {"unshare", "--user", "--map-root-user", "--mount", "--propagation", "private"},
    };
    for (const auto& way : ways) {
        std::string probe;
        for (const std::string& word : way) probe += word + " ";
        probe += "sh -c 'mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"' sh '" +
                 dir.string() + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return way;
    }
    return std::nullopt;
}

std::vector<std::string> ReadOnlyRun(std::vector<std::string> command,
                                     const std::filesystem::path& dir) {
    for (const char* word : {"sh", "-c", kReadOnlyShell, "sh"}) command.emplace_back(word);
    command.push_back(dir.string());
    command.emplace_back(ICONDECK_BINARY);
    return command;
}

std::map<std::string, std::vector<std::uint8_t>> Files(const TempDir& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
    }
    return files;
}

bool Shows(XvfbSession& x, const Picture& expected) {
    const WindowPicture shown = x.Screenshot();
    if (shown.width != kWidth || shown.height != kHeight) return false;
    for (int y = 0; y < kHeight; ++y) {
        for (int px = 0; px < kWidth; ++px) {
            if (shown.At(px, y) != At(expected, px, y)) return false;
        }
    }
    return true;
}

// Polls the window until it shows the picture (or, with shown false, until
// it no longer does); false when the time is up first.
bool ShowsWithin(XvfbSession& x, const Picture& expected, std::chrono::milliseconds timeout,
                 bool shown = true) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Shows(x, expected) == shown) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ReadOnlyDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        command_ = PrivateMountCommand(dir_.Path());
        if (!command_)
            GTEST_SKIP()
                << "no private mount namespace can be made here, as root or in a user namespace";
        for (int n = 0; n < 3; ++n) {
            fixtures_.push_back({NumberedName('I', 1000 + n, "ICO"), MakeIcon(n)});
        }
        // A record file left behind by an earlier run stays untouched.
        fixtures_.push_back({"TEMP.VLT", std::vector<std::uint8_t>(48, 'x')});
        for (const FixtureFile& f : fixtures_) dir_.Write(f.name, f.bytes);
        before_ = Files(dir_);
        stderr_line_ = "icondeck: " + dir_.Path().filename().string() +
                       ": Read-only file system; .BAX files cannot be written here\n";
    }

    // The first page as the scripted platform paints it in a directory it
    // may write.
    Picture ExpectedFirstPage() {
        TempDir elsewhere(false);
        const Outcome scripted = RunProgram(elsewhere.Path().string(), fixtures_, [] {
            fake::ScriptSnapshot();
            Esc();
        });
        EXPECT_EQ(scripted.status, 0) << scripted.failure;
        return scripted.snapshots.empty() ? Picture{} : scripted.snapshots.front();
    }

    std::optional<std::vector<std::string>> command_;
    TempDir dir_{false};
    std::vector<FixtureFile> fixtures_;
    std::map<std::string, std::vector<std::uint8_t>> before_;
    std::string stderr_line_;
};

TEST_F(ReadOnlyDirectory, IsBrowsedAsAnyOtherAndLeftAsItWas) {
    const Picture expected = ExpectedFirstPage();
    XvfbSession x;
    x.Start(ReadOnlyRun(*command_, dir_.Path()), dir_.Path());
    x.FindWindow();
    ASSERT_TRUE(ShowsWithin(x, expected, 10s)) << "the first page differs";
    // At the end of the listing a new one starts; its end shows the message
    // of the end of a listing for a while, then the same page again.
    x.SendKeys({"Page_Down"});
    ASSERT_TRUE(ShowsWithin(x, expected, 10s, false)) << "no new listing began";
    EXPECT_TRUE(ShowsWithin(x, expected, 10s)) << "the restarted listing differs";
    EXPECT_EQ(x.SendKeyUntilEnd("Escape"), std::optional<int>(0)) << x.Errors();
    EXPECT_EQ(x.Errors(), stderr_line_);
    EXPECT_TRUE(Files(dir_) == before_) << "the directory changed";
}

TEST_F(ReadOnlyDirectory, TheTitleSaysSoAndBDoesNothing) {
    const Picture expected = ExpectedFirstPage();
    XvfbSession x;
    x.Start(ReadOnlyRun(*command_, dir_.Path()), dir_.Path());
    x.FindWindow();
    ASSERT_TRUE(ShowsWithin(x, expected, 10s)) << "the first page differs";
    const std::string note = " \xE2\x80\x94 .BAX files cannot be written here";
    EXPECT_TRUE(x.WindowTitle().ends_with(note)) << x.WindowTitle();
    x.SendKeys({"b", "1", "Return"});
    // Nothing opens: the page and its footer stay as they were, and the
    // browsing goes on to ESC.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(ShowsWithin(x, expected, 2s)) << "B changed the window";
    EXPECT_EQ(x.SendKeyUntilEnd("Escape"), std::optional<int>(0)) << x.Errors();
    EXPECT_EQ(x.Errors(), stderr_line_);
    EXPECT_TRUE(Files(dir_) == before_) << "the directory changed";
}

// Two icons double-clicked in one folder: two windows on it. The second
// keeps its records apart; both convert the same cell, and the .BAX is
// whole, the first cell's picture.
TEST(SecondCopy, InTheSameDirectoryBrowsesItAsTheFirstDoes) {
    TempDir dir(false);
    for (int n = 0; n < 3; ++n) dir.Write(NumberedName('I', 1000 + n, "ICO"), MakeIcon(n));
    TempDir elsewhere(false);
    std::vector<FixtureFile> fixtures;
    for (int n = 0; n < 3; ++n)
        fixtures.push_back({NumberedName('I', 1000 + n, "ICO"), MakeIcon(n)});
    const Outcome scripted = RunProgram(elsewhere.Path().string(), fixtures, [] {
        fake::ScriptSnapshot();
        Convert("1");
        Esc();
    });
    ASSERT_EQ(scripted.status, 0) << scripted.failure;
    const std::string bax = NumberedName('I', 1000, "BAX");
    ASSERT_TRUE(scripted.Has(bax));

    XvfbSession first;
    first.Start({ICONDECK_BINARY}, dir.Path());
    first.FindWindow();
    ASSERT_TRUE(AppearsWithin(dir.Path() / "TEMP.VLT", 10s))
        << "the first copy made no record file";
    ASSERT_TRUE(ShowsWithin(first, scripted.snapshots.front(), 10s)) << "the first page differs";

    XvfbSession second;
    second.Start({ICONDECK_BINARY}, dir.Path());
    second.FindWindow();
    ASSERT_TRUE(ShowsWithin(second, scripted.snapshots.front(), 10s))
        << "the second copy shows another page";
    for (XvfbSession* x : {&second, &first}) {
        x->SendKeys({"b", "1", "Return"});
        ASSERT_TRUE(AppearsWithin(dir.Path() / bax, 10s));
        std::this_thread::sleep_for(1500ms);  // the conversion's message
    }
    for (XvfbSession* x : {&second, &first}) {
        EXPECT_EQ(x->SendKeyUntilEnd("Escape"), std::optional<int>(0)) << x->Errors();
    }
    EXPECT_TRUE(dir.Read(bax) == scripted.files.at(bax)) << "the .BAX is not the first cell's";
    EXPECT_EQ(second.Errors(), "icondeck: " + dir.Path().filename().string() +
                                   ": another icondeck is browsing this directory; this one "
                                   "keeps its records elsewhere\n");
    EXPECT_EQ(first.Errors(), "");
    EXPECT_FALSE(dir.Exists("TEMP.VLT"));
}

}  // namespace
}  // namespace icondeck::testing
