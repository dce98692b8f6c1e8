// A kept directory map may be used again for the same path only while it
// hears of every change and its directory still stands where it was opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sys/dos_files/directory_names.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

using directory_names::Directory;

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
                ASSERT_EQ(unlink("deck/OLD.ICO"), 0);
                ASSERT_EQ(rmdir("deck"), 0);
                if (c.change == Change::Removed) break;
                ASSERT_EQ(mkdir("deck", 0755), 0);
                dir.Write("deck/NEW.ICO", "new");
                break;
        }
        map->Update();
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
            EXPECT_FALSE(map->FindStored("NEW.ICO"));
        }
    }
}

enum class After { Nothing, RemovedByOthers, ReplacedByADirectory, MadeAgain };

// A file the program says it made is in the map at once; its own event
// adds nothing, and whatever others do to the name afterwards still counts.
TEST(DirectoryMap, TakesInTheProgramsOwnFilesAndLaterChangesToThem) {
    struct Case {
        After after;
        bool plain_file_after;
    };
    const Case cases[] = {
        {After::Nothing, true},
        {After::RemovedByOthers, false},
        {After::ReplacedByADirectory, false},
        {After::MadeAgain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.after));
        TempDir dir;
        dir.Write("OLD.ICO", "old");
        int error = 0;
        const auto map = Directory::Open("", error);
        ASSERT_TRUE(map) << error;
        if (!map->WatchedInPlace()) GTEST_SKIP() << "no inotify watch to be had";
        {
            const directory_names::BatchStep step;
            ASSERT_EQ(map->Update(), 0);
            dir.Write(".new.tmp", "made");
            ASSERT_EQ(std::rename(".new.tmp", "NEW.ICO"), 0);
            map->Made("NEW.ICO");
            const auto found = map->Find("NEW.ICO");
            ASSERT_TRUE(found);
            EXPECT_TRUE(found->plain);
        }
        switch (c.after) {
            case After::Nothing:
                break;
            case After::RemovedByOthers:
                ASSERT_EQ(unlink("NEW.ICO"), 0);
                break;
            case After::ReplacedByADirectory:
                ASSERT_EQ(unlink("NEW.ICO"), 0);
                ASSERT_EQ(mkdir("NEW.ICO", 0755), 0);
                break;
            case After::MadeAgain:
                dir.Write(".new.tmp", "again");
                ASSERT_EQ(std::rename(".new.tmp", "NEW.ICO"), 0);
                map->Made("NEW.ICO");
                break;
        }
        ASSERT_EQ(map->Update(), 0);
        const auto found = map->Find("NEW.ICO");
        EXPECT_EQ(found && found->plain, c.plain_file_after);
        EXPECT_TRUE(map->Find("OLD.ICO"));
    }
}

// A file made under a name that another file holds only as its alias
// takes that name; the long-named file takes the next free alias and keeps
// it. An alias whose file has gone leads nowhere.
TEST(DirectoryMap, AnAliasPassesToAFileMadeUnderItAndGoesWithItsFile) {
    TempDir dir;
    dir.Write("long-name-one.ico", "one");
    dir.Write("long-name-two.ico", "two");
    int error = 0;
    const auto map = Directory::Open("", error);
    ASSERT_TRUE(map) << error;
    const auto reported = [&](const char* name) {
        const auto found = map->Find(name);
        return found ? found->real + " as " + found->reported : std::string("nothing");
    };
    EXPECT_EQ(reported("LONG-N~1.ICO"), "long-name-one.ico as LONG-N~1.ICO");
    EXPECT_EQ(reported("long-name-two.ico"), "long-name-two.ico as LONG-N~2.ICO");

    dir.Write("LONG-N~1.ICO", "made");
    map->Made("LONG-N~1.ICO");
    ASSERT_EQ(map->Update(), 0);
    EXPECT_EQ(reported("LONG-N~1.ICO"), "LONG-N~1.ICO as LONG-N~1.ICO");
    EXPECT_EQ(reported("long-name-one.ico"), "long-name-one.ico as LONG-N~3.ICO");
    EXPECT_EQ(reported("LONG-N~3.ICO"), "long-name-one.ico as LONG-N~3.ICO");
    EXPECT_EQ(reported("LONG-N~2.ICO"), "long-name-two.ico as LONG-N~2.ICO");

    ASSERT_EQ(unlink("long-name-two.ico"), 0);
    map->Refresh("long-name-two.ico");
    ASSERT_EQ(map->Update(), 0);
    EXPECT_EQ(reported("LONG-N~2.ICO"), "nothing");
    EXPECT_EQ(reported("LONG-N~3.ICO"), "long-name-one.ico as LONG-N~3.ICO");
    ASSERT_EQ(unlink("LONG-N~1.ICO"), 0);
    map->Refresh("LONG-N~1.ICO");
    ASSERT_EQ(map->Update(), 0);
    EXPECT_EQ(reported("LONG-N~1.ICO"), "nothing");
    EXPECT_EQ(reported("long-name-one.ico"), "long-name-one.ico as LONG-N~3.ICO");
}

// Within one step of a batch the maps look at the changes waiting once;
// what others change meanwhile is seen at the next step.
TEST(DirectoryMap, LooksAtTheWaitingChangesOnceAStep) {
    TempDir dir;
    dir.Write("OLD.ICO", "old");
    int error = 0;
    const auto map = Directory::Open("", error);
    ASSERT_TRUE(map) << error;
    if (!map->WatchedInPlace()) GTEST_SKIP() << "no inotify watch to be had";
    {
        const directory_names::BatchStep step;
        ASSERT_EQ(map->Update(), 0);
        dir.Write("LATE.ICO", "late");
        ASSERT_EQ(map->Update(), 0);
        EXPECT_FALSE(map->Find("LATE.ICO"));
    }
    {
        const directory_names::BatchStep step;
        ASSERT_EQ(map->Update(), 0);
        EXPECT_TRUE(map->Find("LATE.ICO"));
    }
    // Outside a step every use looks.
    dir.Write("NOW.ICO", "now");
    ASSERT_EQ(map->Update(), 0);
    EXPECT_TRUE(map->Find("NOW.ICO"));
}

// The map can lag behind the directory; files fetched together are looked
// at, as a name answered alone is: one gone or turned into a directory since
// is not answered, and a length is the file's of the moment.
TEST(DirectoryMap, FilesFetchedTogetherAreLookedAtNotTakenOnTrust) {
    TempDir dir;
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO", "D.ICO"}) dir.Write(name, "abc");
    int error = 0;
    const auto map = Directory::Open("", error);
    ASSERT_TRUE(map) << error;
    // Changed behind the map's back: no Update takes them in.
    ASSERT_EQ(std::remove((dir.Path() / "B.ICO").c_str()), 0);
    ASSERT_EQ(std::remove((dir.Path() / "C.ICO").c_str()), 0);
    ASSERT_EQ(mkdir((dir.Path() / "C.ICO").c_str(), 0755), 0);
    dir.Write("D.ICO", "0123456789");

    const dos_names::Pattern pattern = dos_names::ParsePattern("*.ICO");
    std::size_t position = 0;
    std::vector<ListedFile> files;
    map->NextPlainFiles(position, pattern, 10, files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "A.ICO");
    EXPECT_EQ(files[0].length, 3);
    EXPECT_EQ(files[1].name, "D.ICO");
    EXPECT_EQ(files[1].length, 10);
    EXPECT_FALSE(map->Find("B.ICO"));
    const auto directory = map->Find("C.ICO");
    ASSERT_TRUE(directory);
    EXPECT_FALSE(directory->plain);
}

}  // namespace
}  // namespace icondeck::testing
