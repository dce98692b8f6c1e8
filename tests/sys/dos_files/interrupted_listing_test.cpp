// A request to end, raised by the listing's stop check, cuts its directory
// read short; the name map it leaves behind is read whole at its next use,
// so a later listing still finds every entry once, under a name that leads
// back to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "sys/dos_files/file_services.h"
#include "sys/keyboard.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

int ListAll(std::set<std::string>& names) {
    int listed = 0;
    for (std::string name = FindFirst("*.ICO"); !name.empty(); name = FindNext()) {
        ++listed;
        names.insert(name);
        EXPECT_TRUE(FileExists(name)) << name;
    }
    return listed;
}

TEST(InterruptedListing, RequestToEndCutsTheReadShortAndTheNextListingIsWhole) {
    testing::TempDir dir;
    fake::Reset();
    // Several batches of directory records, listed once so that the map is
    // kept; the names that arrive after that need aliases, which are made
    // last in a read.
    constexpr int kShortNames = 2500;
    constexpr int kLongNames = 500;
    for (int i = 0; i < kShortNames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", i);
        dir.Write(name, std::string_view(""));
    }
    std::set<std::string> names;
    ASSERT_EQ(ListAll(names), kShortNames);
    for (int i = 0; i < kLongNames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "long icon name %03d.ico", i);
        dir.Write(name, std::string_view(""));
    }

    fake::ScriptQuit(143);
    platform::WaitForEvent(platform::kNoTimeout);  // the request arrives
    bool gave_way = false;
    try {
        FindFirst("*.ICO", [] { ThrowIfQuitRequested(); });
    } catch (const QuitRequest& request) {
        gave_way = true;
        EXPECT_EQ(request.status, 143);
    }
    EXPECT_TRUE(gave_way) << "the listing's read did not give way to the request";

    fake::Reset();  // no request any more
    names.clear();
    EXPECT_EQ(ListAll(names), kShortNames + kLongNames);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kShortNames + kLongNames));
    EXPECT_TRUE(names.count("I0000.ICO"));
    EXPECT_TRUE(names.count("LONGIC~1.ICO"));
}

// The file services never look at the window or the keyboard themselves: a
// listing without a stop check reads the whole directory, a request to end
// or not, and leaves the request to its caller.
TEST(InterruptedListing, WithoutAStopCheckTheReadGoesOnToItsEnd) {
    testing::TempDir dir;
    fake::Reset();
    constexpr int kNames = 2500;
    for (int i = 0; i < kNames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", i);
        dir.Write(name, std::string_view(""));
    }
    fake::ScriptQuit(143);
    platform::WaitForEvent(platform::kNoTimeout);  // the request arrives
    std::set<std::string> names;
    int listed = -1;
    EXPECT_NO_THROW(listed = ListAll(names));
    EXPECT_EQ(listed, kNames);
    EXPECT_EQ(platform::QuitRequest(), 143);  // still there for the caller
    fake::Reset();
}

}  // namespace
}  // namespace icondeck
