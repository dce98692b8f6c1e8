// The first listing's search, made on a thread of its own while the window
// opens: it hands over what the search made in place would have made, and a
// failure of the search is raised when its result is taken.
#include "app/browser/first_search.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/browser/browse_loop.h"
#include "sys/dos_files/file_services.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using testing::ErrorOf;
using testing::TempDir;

constexpr std::size_t kIcoBytes = 766;

void WriteFiles(const TempDir& dir) {
    for (int n = 0; n < 200; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", 1000 + n);
        // Every seventh file has a length no cell admits.
        dir.Write(name, std::string(n % 7 == 3 ? 10 : kIcoBytes, 'x'));
    }
}

TEST(FirstSearch, HandsOverWhatTheSearchInPlaceMakes) {
    TempDir dir;
    WriteFiles(dir);
    for (const char* entry : {"", "I1000.ICO", "I1150.ICO", "I1199.ICO", "GONE.ICO"}) {
        SCOPED_TRACE(entry);
        Listing taken;
        {
            FirstSearch search(BrowseMode::Ico, entry);
            taken = search.Take();
        }
        Listing in_place;
        StartSearch(in_place, BrowseMode::Ico, entry, nullptr);
        EXPECT_EQ(taken.pattern, "*.ICO");
        EXPECT_EQ(taken.entry, in_place.entry);
        EXPECT_EQ(taken.entry_length, in_place.entry_length);
        EXPECT_EQ(taken.ahead, in_place.ahead);
        EXPECT_EQ(taken.skipped, in_place.skipped);
        EXPECT_EQ(taken.skipped_names, in_place.skipped_names);
    }
}

// A search abandoned before it is taken (the window could not be opened, the
// program was asked to end) is waited for and leaves the next one whole.
TEST(FirstSearch, OneNotTakenLeavesTheNextWhole) {
    TempDir dir;
    WriteFiles(dir);
    { FirstSearch abandoned(BrowseMode::Ico, "I1199.ICO"); }
    FirstSearch search(BrowseMode::Ico, "I1199.ICO");
    const Listing taken = search.Take();
    EXPECT_EQ(taken.ahead.size() + (taken.entry.empty() ? 0u : 1u), 171u);
}

// In a directory the program may enter but not read, the search's own error
// is raised when its result is taken, as FindFirst raises it in place.
TEST(FirstSearch, ASearchThatFailsRaisesItsErrorWhenTaken) {
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    WriteFiles(dir);
    namespace fs = std::filesystem;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    std::filesystem::create_directory("SHUT");
    dir.Write("SHUT/A.ICO", std::string(kIcoBytes, 'x'));
    std::filesystem::permissions("SHUT", std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        int numbers[2] = {-1, -1};
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            numbers[0] = -2;
        } else if (chdir("SHUT") == 0) {
            numbers[0] = ErrorOf([] { FindFirst("*.ICO"); });
            numbers[1] = ErrorOf([] { FirstSearch(BrowseMode::Ico, "A.ICO").Take(); });
        }
        if (write(report[1], numbers, sizeof numbers) != sizeof numbers) _exit(1);
        _exit(0);
    }
    close(report[1]);
    int numbers[2] = {0, 0};
    const bool answered = read(report[0], numbers, sizeof numbers) == sizeof numbers;
    close(report[0]);
    waitpid(pid, nullptr, 0);
    std::filesystem::permissions("SHUT", std::filesystem::perms::owner_all);
    ASSERT_TRUE(answered);
    if (numbers[0] == -2) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_GT(numbers[0], 0);
    EXPECT_EQ(numbers[1], numbers[0]);
}

}  // namespace
}  // namespace icondeck
