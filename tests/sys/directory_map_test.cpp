// A kept directory map may be used again for the same path only while it
// hears of every change and its directory still stands where it was opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sys/directory_names.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

using directory_names::Directory;

// What happens to the directory between opening its map and the next Update. The two values ending
// in AndReplaced leave a different directory at the same path, so finding some directory there
// does not prove the map still fits.
enum class Change { None, NewFile, Renamed, RenamedAndReplaced, Removed, RemovedAndReplaced };

TEST(DirectoryMap, KeptOnlyWhileItsDirectoryStaysInPlace) {
    struct Case {
        Change change;
        bool in_place;
    };
    const Case cases[] = {
        {Change::None, true},     {Change::NewFile, true},
        {Change::Renamed, false}, {Change::RenamedAndReplaced, false},
        {Change::Removed, false}, {Change::RemovedAndReplaced, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkdir("deck", 0755), 0);
        dir.Write("deck/OLD.ICO", "old");
        int error = 0;
        const auto map = Directory::Open("deck/", error);
        ASSERT_TRUE(map) << error;
        // Asked before the change: with no watch to begin with, the cases that expect false would
        // pass without testing anything. The skip returns from the whole test, so later cases do
        // not run either.
        if (!map->WatchedInPlace()) GTEST_SKIP() << "no inotify watch to be had";
        switch (c.change) {
            case Change::None:
                break;
            case Change::NewFile:
                dir.Write("deck/NEW.ICO", "new");
                break;
            case Change::Renamed:
                ASSERT_EQ(std::rename("deck", "moved"), 0);
                break;
            case Change::RenamedAndReplaced:
                ASSERT_EQ(std::rename("deck", "moved"), 0);
                ASSERT_EQ(mkdir("deck", 0755), 0);
                dir.Write("deck/NEW.ICO", "new");
                break;
            case Change::Removed:
            case Change::RemovedAndReplaced:
                // rmdir takes only an empty directory, so the file goes first.
                ASSERT_EQ(unlink("deck/OLD.ICO"), 0);
                ASSERT_EQ(rmdir("deck"), 0);
                // Removed stops here with nothing at the path; RemovedAndReplaced goes on to make
                // a new directory there.
                if (c.change == Change::Removed) break;
                ASSERT_EQ(mkdir("deck", 0755), 0);
                dir.Write("deck/NEW.ICO", "new");
                break;
        }
        map->Update();
        // On a failure the number printed is the position in Change, such as 3 for
        // RenamedAndReplaced.
        EXPECT_EQ(map->WatchedInPlace(), c.in_place) << static_cast<int>(c.change);
        if (c.change == Change::NewFile) {
            EXPECT_TRUE(map->FindStored("NEW.ICO"));
        }
        if (c.change == Change::RenamedAndReplaced || c.change == Change::RemovedAndReplaced) {
            // The path is looked up again: it leads to the new directory.
            const auto now = Directory::Open("deck/", error);
            ASSERT_TRUE(now) << error;
            EXPECT_TRUE(now->FindStored("NEW.ICO"));
            EXPECT_FALSE(now->FindStored("OLD.ICO"));
            // The old map must not pick up names from its successor: NEW.ICO was written only to
            // the second directory.
            EXPECT_FALSE(map->FindStored("NEW.ICO"));
        }
    }
}

}  // namespace
}  // namespace icondeck::testing
