#include "sys/dos_files/file_services.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>

#include "tests/sys/dos_files/file_test_support.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Pattern(std::size_t n, int seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Regular, non-hidden names in the order the file system returns them.
std::vector<std::string> RawOrder(const fs::path& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' && e->d_type == DT_REG) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

// The same names in the order a listing gives them: by their upper-case
// bytes, two that are one in upper case by the names themselves.
std::vector<std::string> NameOrder(std::vector<std::string> names) {
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return std::make_pair(upper(a), a) < std::make_pair(upper(b), b);
    });
    return names;
}

std::string ReadAll(std::string_view name) {
    OpenImageFile(name, FileMode::Input);
    std::string text(4096, '\0');
    text.resize(ReadImageFile(text.data(), static_cast<std::uint32_t>(text.size())));
    CloseImageFile();
    return text;
}

using FileServices = FileTest;

TEST_F(FileServices, EmptySearchThenNextIsError5) {
    dir_.Write("a.bax", "x");
    for (const char* pattern : {"*.ICO", "NOWHERE/*.ICO"}) {
        EXPECT_EQ(FindFirst(pattern), "") << pattern;
        EXPECT_EQ(ErrorOf([] { FindNext(); }), 5) << pattern;
    }
}

// A directory that is not there lists nothing; one that is there but cannot
// be opened is an error, for the search and for the existence check alike,
// never an empty directory.
TEST_F(FileServices, DirectoryThatCannotBeOpenedIsAnErrorNotAnEmptyListing) {
    dir_.Write("A.ICO", "a");
    fs::create_directory_symlink("LOOP", dir_.Path() / "LOOP");
    const std::string too_long(300, 'D');
    const struct {
        std::string directory;
        int search_error;  // FindFirst, 0 when it lists nothing
        int exists_error;  // FileExists
    } cases[] = {
        {"MISSING/", 0, 76},
        {"A.ICO/", 0, 76},  // a file where a directory is named
        {"LOOP/", 76, 76},  // a link to itself, never resolved
        {too_long + "/", 64, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.substr(0, 12));
        std::string first = "unchanged";
        EXPECT_EQ(ErrorOf([&] { first = FindFirst(c.directory + "*.ICO"); }), c.search_error);
        if (c.search_error == 0) {
            EXPECT_EQ(first, "");
        }
        EXPECT_EQ(ErrorOf([&] { FindNext(); }), 5);  // no search is left active
        EXPECT_EQ(ErrorOf([&] { FileExists(c.directory + "A.ICO"); }), c.exists_error);
    }
    EXPECT_TRUE(FileExists("A.ICO"));
}

TEST_F(FileServices, ListsPlainFilesInNameOrderUnderShortNames) {
    const std::map<std::string, std::string> reported = {
        {"b.ico", "B.ICO"},
        {"A.ICO", "A.ICO"},
        {"folder.ico.ico", "FOLDER~1.ICO"},
        {"my duck.ico", "MYDUCK~1.ICO"},
        {"RO.ICO", "RO.ICO"},
    };
    for (const auto& [real, name] : reported) dir_.Write(real, real);
    for (const char* other : {"x.bax", "TEMP.VLT", ".hidden.ico"}) dir_.Write(other, "x");
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_read);
    fs::create_directory(dir_.Path() / "SUB.ICO");
    fs::create_symlink("A.ICO", dir_.Path() / "LINK.ICO");
    ASSERT_EQ(mkfifo((dir_.Path() / "PIPE.ICO").c_str(), 0666), 0);

    // Made in the map's order (upper case before lower), listed by name.
    const std::vector<std::string> expected = {"A.ICO", "B.ICO", "FOLDER~1.ICO", "MYDUCK~1.ICO",
                                               "RO.ICO"};
    const auto names = Listing("*.ICO");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ErrorOf([] { FindNext(); }), 5);
    EXPECT_EQ(Listing("*.ico"), names);  // a new search starts again from the first entry
    EXPECT_EQ(Listing("*.*").size(), 7u);
    EXPECT_EQ(Listing("").size(), 7u);

    // Every reported name, in either case, reaches the real file.
    for (const auto& [real, name] : reported) {
        EXPECT_EQ(ReadAll(name), real) << name;
        EXPECT_EQ(ReadAll(Lower(name)), real) << name;
    }
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_write, fs::perm_options::add);
    for (const auto& [real, name] : reported) {
        DeleteFiles(Lower(name));
        EXPECT_FALSE(dir_.Exists(real)) << name;
    }
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{});
    EXPECT_TRUE(dir_.Exists("LINK.ICO"));
}

// Files fetched together are those FindNext answers one by one, in the same
// order, each with its length as the search found it; a batch short of the
// number asked for ends the search. Enough files that the looks at them are
// shared among threads.
TEST_F(FileServices, FilesFetchedTogetherAreTheNextAnswersWithTheirLengths) {
    constexpr int kFiles = 5000;
    for (int n = 0; n < kFiles; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.ICO", (n * 7919) % kFiles);
        dir_.Write(name, std::string(static_cast<std::size_t>(n % 9), 'x'));
    }
    dir_.Write("OTHER.BAX", "x");
    fs::create_directory(dir_.Path() / "SUB.ICO");

    std::vector<ListedFile> one_by_one;
    for (std::string name = FindFirst("*.ICO"); !name.empty(); name = FindNext()) {
        one_by_one.push_back({name, FoundLength()});
    }
    EXPECT_EQ(FoundLength(), -1);
    ASSERT_EQ(one_by_one.size(), static_cast<std::size_t>(kFiles));
    for (const ListedFile& file : one_by_one) {
        ASSERT_EQ(file.length, static_cast<std::int64_t>(fs::file_size(dir_.Path() / file.name)))
            << file.name;
    }

    for (const std::size_t most : {std::size_t{1}, std::size_t{999}, std::size_t{4500}}) {
        SCOPED_TRACE(most);
        std::vector<ListedFile> together{{FindFirst("*.ICO"), FoundLength()}};
        std::vector<ListedFile> batch;
        do {
            FindNextFiles(batch, most);
            ASSERT_LE(batch.size(), most);
            together.insert(together.end(), batch.begin(), batch.end());
            if (!batch.empty()) {
                EXPECT_EQ(FoundLength(), batch.back().length);
            }
        } while (batch.size() == most);
        ASSERT_EQ(together.size(), one_by_one.size());
        for (std::size_t i = 0; i < together.size(); ++i) {
            ASSERT_EQ(together[i].name, one_by_one[i].name) << i;
            ASSERT_EQ(together[i].length, one_by_one[i].length) << together[i].name;
        }
        EXPECT_EQ(ErrorOf([&] { FindNextFiles(batch, most); }), 5);
        EXPECT_EQ(ErrorOf([] { FindNext(); }), 5);
    }
}

// Files looked at ahead serve the batches of the next search: a file gone
// since is not answered, one come since is looked at when fetched, and a
// file rewritten in place after the look keeps the length the look found,
// as a file counted ahead does. A later search looks afresh.
TEST_F(FileServices, FilesLookedAtAheadServeTheNextSearchOnly) {
    constexpr int kFiles = 3000;
    const auto name = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "F%04d.ICO", n);
        return std::string(text);
    };
    const auto length = [](int n) { return static_cast<std::size_t>(n % 5 + 1); };
    for (int n = 0; n < kFiles; ++n) dir_.Write(name(n), std::string(length(n), 'x'));
    fs::create_directory(dir_.Path() / "SUB.ICO");

    LookAheadAtFiles();
    ASSERT_EQ(FindFirst("*.ICO"), name(0));
    std::vector<ListedFile> batch;
    FindNextFiles(batch, 1);  // the looks ahead have ended once it is answered
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].name, name(1));
    fs::remove(dir_.Path() / name(2));
    dir_.Write(name(3), std::string(50, 'x'));
    dir_.Write("NEW.ICO", std::string(9, 'x'));

    FindNextFiles(batch, kFiles);
    ASSERT_EQ(batch.size(), static_cast<std::size_t>(kFiles - 2));
    EXPECT_EQ(batch[0].name, name(3));
    EXPECT_EQ(batch[0].length, static_cast<std::int64_t>(length(3)));
    for (int n = 4; n < kFiles; ++n) {
        const ListedFile& file = batch[static_cast<std::size_t>(n - 3)];
        ASSERT_EQ(file.name, name(n));
        ASSERT_EQ(file.length, static_cast<std::int64_t>(length(n))) << file.name;
    }
    EXPECT_EQ(batch.back().name, "NEW.ICO");
    EXPECT_EQ(batch.back().length, 9);

    ASSERT_EQ(FindFirst("*.ICO"), name(0));
    FindNextFiles(batch, 2);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1].name, name(3));
    EXPECT_EQ(batch[1].length, 50);
}

TEST_F(FileServices, CaseTwinsGetAnAliasAndKeepIt) {
    // Made lower case first; in name order the upper-case name comes first
    // and keeps the short name.
    dir_.Write("duck.ico", "lower");
    dir_.Write("DUCK.ICO", "upper");
    const std::string first = "upper";
    const std::string second = "lower";

    EXPECT_EQ(Listing("*.ICO"), (std::vector<std::string>{"DUCK.ICO", "DUCK~1.ICO"}));
    EXPECT_EQ(ReadAll("DUCK.ICO"), first);
    EXPECT_EQ(ReadAll("duck~1.ico"), second);

    // Other files coming and going leave the names as they were.
    dir_.Write("DUCK~2.ICO", "third");
    OpenFile("NEW.ICO", 1, FileMode::Bytes, kNoRecordLength);
    CloseFiles({1});
    DeleteFiles("NEW.ICO");
    EXPECT_EQ(ReadAll("DUCK~1.ICO"), second);
    EXPECT_EQ(ReadAll("DUCK~2.ICO"), "third");

    DeleteFiles("DUCK~1.ICO");
    EXPECT_EQ(RawOrder(dir_.Path()).size(), 2u);
    EXPECT_EQ(ReadAll("DUCK.ICO"), first);
}

TEST_F(FileServices, CaseTwinsMetInAnyDirectoryOrderNameAsInNameOrder) {
    // Many pairs, so that the directory's own order meets some lower-case
    // twins before their upper-case ones and some after; whichever comes
    // first, the one first in name order keeps the short name.
    constexpr int kPairs = 32;
    const auto stem = [](int i) {
        const char digits[] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10),
                               '\0'};
        return std::string(digits);
    };
    for (int i = 0; i < kPairs; ++i) {
        dir_.Write("tw" + stem(i) + ".ico", "lower");
        dir_.Write("TW" + stem(i) + ".ICO", "upper");
        dir_.Write("NO" + stem(i) + ".ICO", "alone");
    }

    const std::vector<std::string> listed = Listing("*.ICO");
    ASSERT_EQ(listed.size(), 3u * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        SCOPED_TRACE(stem(i));
        EXPECT_EQ(ReadAll("TW" + stem(i) + ".ICO"), "upper");
        EXPECT_EQ(ReadAll("TW" + stem(i) + "~1.ICO"), "lower");
        EXPECT_EQ(ReadAll("NO" + stem(i) + ".ICO"), "alone");
    }
}

TEST_F(FileServices, SeesChangesMadeBySomeoneElse) {
    dir_.Write("A.ICO", "a");
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{"A.ICO"});
    dir_.Write("b.ico", "b");
    fs::remove(dir_.Path() / "A.ICO");
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{"B.ICO"});
    EXPECT_EQ(ErrorOf([] { OpenFile("A.ICO", 1, FileMode::Input, kNoRecordLength); }), 53);
    EXPECT_EQ(ReadAll("B.ICO"), "b");
}

TEST_F(FileServices, OpenFileChecksInOrder) {
    dir_.Write("HERE.ICO", "x");
    fs::create_directory(dir_.Path() / "SUB");
    OpenFile("HERE.ICO", 7, FileMode::Bytes, kNoRecordLength);
    const struct {
        const char* name;
        FileNumber number;
        FileMode mode;
        std::int16_t length;
        int error;
    } cases[] = {
        {"A.ICO", -1, FileMode::Bytes, -1, 52},
        {"A*.ICO", 256, FileMode::Bytes, -1, 52},
        {"", 1, FileMode::Bytes, -1, 52},
        {"A*.ICO", 0, FileMode::Bytes, -1, 64},
        {"A?", 1, FileMode::Input, -1, 64},
        {"A<B.ICO", 1, FileMode::Bytes, -1, 64},
        {"A;B", 1, FileMode::Bytes, -1, 64},
        {"TAB\t.ICO", 1, FileMode::Bytes, -1, 64},
        {"D:A.ICO", 1, FileMode::Bytes, -1, 68},
        {"SUB\\", 0, FileMode::Bytes, -1, 64},
        {"C:", 7, FileMode::Records, 0, 64},
        {"A.ICO", 0, FileMode::Bytes, -1, 52},
        {"A.ICO", 7, FileMode::Bytes, -1, 55},
        {"A.ICO", 1, FileMode::Records, 0, 5},
        {"A.ICO", 1, FileMode::Bytes, -2, 5},
        {"A.ICO", 1, FileMode::Input, -1, 53},
        {"NODIR/A.ICO", 1, FileMode::Bytes, -1, 76},
        {"NODIR\\A.ICO", 1, FileMode::Input, -1, 76},
        {"SUB", 1, FileMode::Bytes, -1, 75},
        {"SUB", 1, FileMode::Output, -1, 75},
        {"SUB", 1, FileMode::Input, -1, 75},
        {"HERE.ICO", 1, FileMode::Output, -1, 55},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { OpenFile(c.name, c.number, c.mode, c.length); }), c.error)
            << c.name << " " << c.number;
        EXPECT_FALSE(dir_.Exists("A.ICO")) << c.name;
    }
    OpenFile("c:SUB\\made.ico", 1, FileMode::Bytes, kNoRecordLength);
    EXPECT_TRUE(fs::exists(dir_.Path() / "SUB" / "made.ico"));
}

TEST_F(FileServices, ModesCreateKeepAndCut) {
    dir_.Write("OLD.VLT", Pattern(48));
    dir_.Write("LONG.BAX", Pattern(766));

    OpenFile("NEW.DAT", 1, FileMode::Bytes, 300);  // Bytes ignores the length given
    EXPECT_EQ(FileLength(1), 0);
    EXPECT_TRUE(dir_.Exists("NEW.DAT"));
    OpenFile("OLD.VLT", 2, FileMode::Records, 16);
    EXPECT_EQ(FileLength(2), 48);

    OpenImageFile("LONG.BAX", FileMode::Output);
    const auto image = Pattern(671, 3);
    WriteImageFile(image.data(), 671);
    FinishImageFile();  // the longer file is replaced by exactly what was written
    EXPECT_EQ(dir_.Read("LONG.BAX"), image);
    CloseFiles({});
    EXPECT_EQ(dir_.Read("OLD.VLT"), Pattern(48));
    EXPECT_EQ(ErrorOf([] { ReadImageFile(nullptr, 0); }), 52);
    EXPECT_EQ(ErrorOf([] { OpenImageFile("NONE.BAX", FileMode::Input); }), 53);

    OpenImageFile("NEW.BAX", FileMode::Output);
    FinishImageFile();
    EXPECT_EQ(dir_.Read("NEW.BAX").size(), 0u);
}

// Every name in the directory, hidden ones included, sorted.
std::vector<std::string> AllNames(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileServices, NamesThatAreNoShortNamesAreError64AndNeverMade) {
    for (const char* name : {"ABCDEFGHIJ.ICOX", "ABCDEFGHI.ICO", "A.ICOX", "A.B.C", "MY DUCK.ICO",
                             ".HIDDEN", "..", "CAF\xC9.ICO", "SUB/ABCDEFGHIJ.ICO"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf([&] { OpenFile(name, 1, FileMode::Bytes, kNoRecordLength); }), 64);
        EXPECT_EQ(ErrorOf([&] { OpenFile(name, 1, FileMode::Output, kNoRecordLength); }), 64);
        EXPECT_EQ(ErrorOf([&] { OpenPrivateFile(name, 2, 16); }), 64);
        EXPECT_EQ(ErrorOf([&] { OpenImageFile(name, FileMode::Output); }), 64);
        EXPECT_EQ(ErrorOf([&] { DeleteFiles(name); }), 64);
    }
    EXPECT_EQ(ErrorOf([] { FindFirst("ABCDEFGHIJ*.ICO"); }), 64);
    EXPECT_TRUE(AllNames(dir_.Path()).empty());

    // Names from a record or from the disk: bare DOS names only.
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"DUCK.ICO", 0}, {"duck", 0},       {"FOLDER~1.ICO", 0}, {"../ESC", 64},
        {"/tmp/ZZ", 64}, {"C:ZZ", 64},      {"SUB\\A", 64},      {"", 64},
        {"AB CD", 64},   {"ABCDEFGHI", 64}, {"A\tB", 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { CheckDosName(c.name); }), c.error) << c.name;
}

TEST_F(FileServices, OutputImageReplacesTheFileWholeOrNotAtAll) {
    TempDir outside(false);
    outside.Write("KEEP", "outside");
    ASSERT_EQ(link((outside.Path() / "KEEP").c_str(), (dir_.Path() / "LINKED.BAX").c_str()), 0);
    const std::string old = "old bytes";
    dir_.Write("OLD.BAX", old);
    fs::permissions(dir_.Path() / "OLD.BAX",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string fresh = "new bytes";

    // Finished: the name leads to the new bytes; the file it shared its
    // inode with is untouched.
    OpenImageFile("LINKED.BAX", FileMode::Output);
    WriteImageFile(fresh.data(), static_cast<std::uint32_t>(fresh.size()));
    FinishImageFile();
    EXPECT_EQ(ReadAll("LINKED.BAX"), fresh);
    EXPECT_EQ(fs::hard_link_count(dir_.Path() / "LINKED.BAX"), 1u);
    EXPECT_EQ(outside.Read("KEEP"), (std::vector<std::uint8_t>{'o', 'u', 't', 's', 'i', 'd', 'e'}));

    // Not finished, whichever way the slot is closed: the old file stays.
    const struct {
        const char* how;
        void (*close)();
    } closers[] = {
        {"CloseImageFile", [] { CloseImageFile(); }},
        {"CloseFiles", [] { CloseFiles({}); }},
    };
    for (const auto& c : closers) {
        SCOPED_TRACE(c.how);
        OpenImageFile("OLD.BAX", FileMode::Output);
        WriteImageFile(fresh.data(), 3);
        // Nothing shows before the end.
        EXPECT_EQ(dir_.Read("OLD.BAX"), (std::vector<std::uint8_t>(old.begin(), old.end())));
        c.close();
        EXPECT_EQ(ReadAll("OLD.BAX"), "old bytes");
        OpenImageFile("NONE.BAX", FileMode::Output);
        c.close();
        EXPECT_FALSE(dir_.Exists("NONE.BAX"));
    }

    // While a new file is being written under its name, nothing else opens it.
    OpenImageFile("MADE.BAX", FileMode::Output);
    EXPECT_EQ(ErrorOf([] { OpenFile("MADE.BAX", 1, FileMode::Bytes, kNoRecordLength); }), 55);
    FinishImageFile();

    // A replaced file keeps its permissions.
    OpenImageFile("OLD.BAX", FileMode::Output);
    WriteImageFile(fresh.data(), static_cast<std::uint32_t>(fresh.size()));
    FinishImageFile();
    EXPECT_EQ(ReadAll("OLD.BAX"), fresh);
    EXPECT_EQ(fs::status(dir_.Path() / "OLD.BAX").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(AllNames(dir_.Path()),
              (std::vector<std::string>{"LINKED.BAX", "MADE.BAX", "OLD.BAX"}));
}

TEST_F(FileServices, ListedFileOpensForReadingAndIsNeverMade) {
    dir_.Write("A.ICO", Pattern(766));
    ASSERT_EQ(Listing("*.ICO"), std::vector<std::string>{"A.ICO"});
    ASSERT_TRUE(OpenListedFile("a.ico", 1));
    EXPECT_EQ(FileLength(1), 766);
    std::vector<std::uint8_t> buffer(512);
    ReadBlock(1, 127, buffer.data(), 512);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), Pattern(766).begin() + 126));
    EXPECT_EQ(ErrorOf([&] { WriteBlock(1, 1, buffer.data(), 1); }), 75);
    // Another reader of the same file is welcome, a writer is not.
    EXPECT_EQ(ReadAll("A.ICO").size(), 766u);
    EXPECT_EQ(ErrorOf([] { OpenImageFile("A.ICO", FileMode::Output); }), 55);
    CloseFiles({1});
    EXPECT_EQ(dir_.Read("A.ICO"), Pattern(766));

    // What the search named is gone, or is no plain file any more.
    const struct {
        const char* what;
        void (*replace)(const fs::path&);
    } cases[] = {
        {"removed", [](const fs::path&) {}},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0666); }},
        {"a link", [](const fs::path& p) { fs::create_symlink("B.ICO", p); }},
    };
    dir_.Write("B.ICO", Pattern(766));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_.Path() / "A.ICO";
        dir_.Write("A.ICO", Pattern(766));
        ASSERT_EQ(FindFirst("A.ICO"), "A.ICO");
        fs::remove(path);
        c.replace(path);
        EXPECT_FALSE(OpenListedFile("A.ICO", 1));
        EXPECT_EQ(ErrorOf([] { FileLength(1); }), 52);
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), std::string_view(c.what) != "removed");
        fs::remove(path);
    }
    EXPECT_EQ(dir_.Read("B.ICO"), Pattern(766));
    for (const char* name : {"SUB/B.ICO", "C:B.ICO", "../B.ICO"}) {
        EXPECT_EQ(ErrorOf([&] { OpenListedFile(name, 1); }), 64) << name;
    }
}

// The names the search gives after the program and someone else have
// created and removed files: those of a fresh start, in name order.
TEST_F(FileServices, EveryNewListingIsInNameOrderOfTheMoment) {
    const auto name = [](const char* stem, int i) {
        return std::string(stem) + std::to_string(i) + ".ICO";
    };
    for (int i = 0; i < 30; ++i) dir_.Write(name("OLD", i), "x");
    ASSERT_EQ(Listing("*.ICO").size(), 30u);
    for (int i = 0; i < 30; ++i) {
        OpenFile(name("MADE", i), 1, FileMode::Bytes, kNoRecordLength);
        CloseFiles({1});
    }
    for (int i = 0; i < 10; ++i) DeleteFiles(name("OLD", i));
    for (int i = 0; i < 10; ++i) dir_.Write(name("THEIRS", i), "x");
    for (int i = 20; i < 25; ++i) fs::remove(dir_.Path() / name("OLD", i));
    OpenFile(name("OLD", 3), 1, FileMode::Bytes, kNoRecordLength);  // back under an old name
    CloseFiles({1});

    const auto expected = NameOrder(RawOrder(dir_.Path()));
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(Listing("*.ICO"), expected);
    EXPECT_EQ(Listing("*.ICO"), expected);
}

// A listing taken again while nothing new has come still sees what left:
// a file removed, one replaced by a directory, one removed and made again
// under its name, each by the program or by someone else.
TEST_F(FileServices, ANewListingSeesWhatLeftSinceTheLast) {
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO", "D.ICO", "E.ICO", "F.ICO"}) {
        dir_.Write(name, "x");
    }
    ASSERT_EQ(Listing("*.ICO"),
              (std::vector<std::string>{"A.ICO", "B.ICO", "C.ICO", "D.ICO", "E.ICO", "F.ICO"}));
    DeleteFiles("B.ICO");
    fs::remove(dir_.Path() / "D.ICO");
    fs::remove(dir_.Path() / "E.ICO");
    fs::create_directory(dir_.Path() / "E.ICO");
    fs::remove(dir_.Path() / "F.ICO");
    dir_.Write("F.ICO", "again");
    EXPECT_EQ(Listing("*.ICO"), (std::vector<std::string>{"A.ICO", "C.ICO", "F.ICO"}));
    // A name that comes back takes its place in the order, not the end.
    dir_.Write("B.ICO", "back");
    EXPECT_EQ(Listing("*.ICO"), (std::vector<std::string>{"A.ICO", "B.ICO", "C.ICO", "F.ICO"}));
}

// A large directory made in a shuffled order lists in name order, also
// among names whose first eight characters are the same and names shorter
// than eight.
TEST_F(FileServices, ALargeDirectoryListsInNameOrderWhateverItsNamesShare) {
    std::vector<std::string> names;
    for (int n = 0; n < 1500; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "ICONFOLD.%03d", n % 1000);
        if (n < 1000) names.push_back(text);
        std::snprintf(text, sizeof text, "I%07d.ICO", (n * 7919) % 100000);
        names.push_back(text);
        std::snprintf(text, sizeof text, "%c%d.ICO", 'A' + n % 26, n);
        names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> made = names;
    std::mt19937 shuffle(29);
    std::shuffle(made.begin(), made.end(), shuffle);
    for (const std::string& name : made) dir_.Write(name, "x");
    EXPECT_EQ(Listing("*.*"), names);
}

// Whatever order the files were made in, a listing gives them in the order
// of their names, and a name that needs an alias gets the one its place in
// that order gives it: two directories of the same names made in opposite
// orders list alike.
TEST_F(FileServices, FilesMadeInAnotherOrderListInNameOrderWithTheSameAliases) {
    const struct {
        const char* real;
        const char* reported;
    } by_name[] = {
        {"A.ICO", "A.ICO"},
        {"a.ico", "A~1.ICO"},
        {"b.ico", "B.ICO"},
        {"folder one.ico", "FOLDER~1.ICO"},
        {"Folder Two.ico", "FOLDER~2.ICO"},
        {"I0009.ICO", "I0009.ICO"},
        {"i0010.ico", "I0010.ICO"},
        {"z.ico", "Z.ICO"},
        {"_x.ico", "_X.ICO"},
        {"\xC3\xA9t\xC3\xA9.ico", "__T__~1.ICO"},  // bytes above 127 sort last
    };
    std::vector<std::string> expected;
    for (const auto& f : by_name) expected.push_back(f.reported);
    // Made backwards, and made from the middle outwards.
    const std::size_t count = std::size(by_name);
    fs::create_directory("BACK");
    for (std::size_t i = count; i-- > 0;) dir_.Write(std::string("BACK/") + by_name[i].real, "x");
    fs::create_directory("MIDDLE");
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (count / 2 + (k % 2 == 0 ? k / 2 : count - 1 - k / 2)) % count;
        dir_.Write(std::string("MIDDLE/") + by_name[i].real, by_name[i].real);
    }
    EXPECT_EQ(Listing("BACK/*.ICO"), expected);
    EXPECT_EQ(Listing("MIDDLE/*.ICO"), expected);
    // Each name leads back to its own file.
    for (const auto& f : by_name) {
        EXPECT_EQ(ReadAll(std::string("MIDDLE/") + f.reported), f.real) << f.reported;
    }
}

// The descriptors this process has open, with what each leads to; not the
// one that reads them.
std::map<int, std::string> OpenDescriptors() {
    std::map<int, std::string> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (target.rfind("/proc/", 0) == 0) continue;
        open[std::stoi(entry.path().filename().string())] = target;
    }
    return open;
}

// A scratch file without a name: records as in any Records file, made in
// the runtime directory when the environment names one by an absolute path
// (else the temporary directory), private, never in the current directory,
// gone with its closing.
TEST_F(FileServices, UnnamedFileIsPrivateOutsideTheDirectoryAndGoesWhenClosed) {
    const TempDir runtime(false);
    const char* kept = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = kept ? kept : "";
    for (const std::string& runtime_dir : {runtime.Path().string(), std::string("relative")}) {
        SCOPED_TRACE(runtime_dir);
        setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        const auto before = OpenDescriptors();
        OpenUnnamedFile(3, 16);
        std::map<int, std::string> added;
        for (const auto& [fd, target] : OpenDescriptors()) {
            if (!before.count(fd)) added[fd] = target;
        }
        ASSERT_EQ(added.size(), 1u);
        const auto& [fd, target] = *added.begin();
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u);
        const bool in_runtime = target.rfind(runtime.Path().string() + "/", 0) == 0;
        EXPECT_EQ(in_runtime, runtime_dir == runtime.Path().string()) << target;

        const auto record = Pattern(16);
        WriteBlock(3, std::nullopt, record.data(), 16);
        WriteBlock(3, std::nullopt, record.data(), 16);
        EXPECT_EQ(FileLength(3), 32);
        std::vector<std::uint8_t> back(16);
        ReadBlock(3, 2, back.data(), 16);
        EXPECT_EQ(back, record);
        EXPECT_EQ(ErrorOf([] { OpenUnnamedFile(3, 16); }), 55);
        EXPECT_TRUE(AllNames(dir_.Path()).empty());
        EXPECT_TRUE(AllNames(runtime.Path()).empty());
        CloseFiles({3});
        EXPECT_EQ(OpenDescriptors().count(fd), 0u);
    }
    if (kept) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST_F(FileServices, RecordFilePositions) {
    OpenFile("R.VLT", 2, FileMode::Records, 16);
    std::array<std::uint8_t, 16> record;
    for (std::uint8_t k = 1; k <= 3; ++k) {
        record.fill(k);
        WriteBlock(2, std::nullopt, record.data(), 16);
    }
    EXPECT_EQ(FileLength(2), 48);

    ReadBlock(2, 2, record.data(), 16);
    EXPECT_EQ(record[0], 2);
    record.fill(9);
    WriteBlock(2, std::nullopt, record.data(), 16);  // the record after the one read: 3
    ReadBlock(2, 3, record.data(), 16);
    EXPECT_EQ(record[15], 9);
    EXPECT_EQ(FileLength(2), 48);

    record.fill(0xEE);
    ReadBlock(2, 5, record.data(), 16);  // beyond the end: zeros, no error
    EXPECT_EQ(record, (std::array<std::uint8_t, 16>{}));
    WriteBlock(2, std::nullopt, record.data(), 8);  // record 6: position grew after the empty read
    EXPECT_EQ(FileLength(2), 5 * 16 + 8);

    const struct {
        std::optional<std::int32_t> position;
        std::uint16_t count;
        int error;
    } cases[] = {
        {0, 16, 63}, {-1, 16, 63}, {1, 17, 59}, {INT32_MAX, 16, 63}, {268435457, 16, 63},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadBlock(2, c.position, record.data(), c.count); }), c.error);
        EXPECT_EQ(ErrorOf([&] { WriteBlock(2, c.position, record.data(), c.count); }), c.error);
    }
    // The largest record whose offset fits in 32 bits.
    EXPECT_EQ(ErrorOf([&] { ReadBlock(2, 268435456, record.data(), 16); }), 0);

    CloseFiles({2});
    OpenFile("R.VLT", 2, FileMode::Records, kNoRecordLength);  // 128-byte records by default
    std::vector<std::uint8_t> big(128, 1);
    EXPECT_EQ(ErrorOf([&] { ReadBlock(2, 1, big.data(), 129); }), 59);
    ReadBlock(2, 1, big.data(), 128);
    EXPECT_EQ(big[88], 0);  // record 1 of 128 bytes ends with zeros after 88 file bytes
    EXPECT_EQ(big[0], 1);
}

TEST_F(FileServices, BytePositions) {
    const auto content = Pattern(600);
    dir_.Write("ICON.ICO", content);
    OpenFile("ICON.ICO", 1, FileMode::Bytes, kNoRecordLength);
    std::vector<std::uint8_t> buffer(512, 0xAA);
    ReadBlock(1, 127, buffer.data(), 512);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 474, content.begin() + 126));
    EXPECT_TRUE(std::all_of(buffer.begin() + 474, buffer.end(), [](auto b) { return b == 0; }));

    // Unnumbered accesses go on from the bytes actually read.
    ReadBlock(1, 1, buffer.data(), 10);
    ReadBlock(1, std::nullopt, buffer.data(), 5);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5, content.begin() + 10));
    ReadBlock(1, 598, buffer.data(), 10);  // 3 bytes arrive, the position ends at the file's end
    const std::uint8_t tail[] = {0x55, 0x66};
    WriteBlock(1, std::nullopt, tail, 2);
    EXPECT_EQ(FileLength(1), 602);
    WriteBlock(1, 1000, tail, 2);  // beyond the end makes the file longer
    EXPECT_EQ(FileLength(1), 1001);
    CloseFiles({1});
    const auto after = dir_.Read("ICON.ICO");
    EXPECT_EQ(after[600], 0x55);
    EXPECT_EQ(after[999], 0x55);
}

TEST_F(FileServices, BlockAccessNeedsAnOpenBytesOrRecordsFile) {
    dir_.Write("IN.BAX", "in");
    OpenFile("IN.BAX", 3, FileMode::Input, kNoRecordLength);
    OpenFile("OUT.BAX", 4, FileMode::Output, kNoRecordLength);
    std::uint8_t buffer[4];
    const struct {
        FileNumber number;
        int error;
    } cases[] = {{3, 54}, {4, 54}, {5, 52}, {0, 52}, {-3, 52}, {300, 52}};
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadBlock(c.number, 1, buffer, 4); }), c.error) << c.number;
        EXPECT_EQ(ErrorOf([&] { WriteBlock(c.number, 1, buffer, 4); }), c.error) << c.number;
        if (c.error == 52) {
            EXPECT_EQ(ErrorOf([&] { FileLength(c.number); }), 52) << c.number;
        }
    }
    CloseFiles({5, 1, 0, 3});  // numbers not open are passed over
    EXPECT_EQ(ErrorOf([] { FileLength(3); }), 52);
    EXPECT_EQ(FileLength(4), 0);
}

// A listed file that is cut while it is read gives what is left and zeros
// in place of the rest, as every short read does.
TEST_F(FileServices, ListedFileCutWhileReadFillsZeros) {
    const struct {
        std::size_t length;  // at the opening
        std::size_t cut_to;  // before the read
    } cases[] = {
        {766, 766},              // untouched
        {766, 300},              // cut inside the block read
        {766, 0},   {766, 637},  // one byte short of the block's end
        {600, 600},              // short from the start: zeros beyond its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " cut to " + std::to_string(c.cut_to));
        dir_.Write("A.ICO", Pattern(c.length));
        ASSERT_TRUE(OpenListedFile("A.ICO", 1));
        EXPECT_EQ(FileLength(1), static_cast<std::int32_t>(c.length));
        ASSERT_EQ(truncate("A.ICO", static_cast<off_t>(c.cut_to)), 0);
        std::vector<std::uint8_t> buffer(512, 0xEE);
        EXPECT_EQ(ErrorOf([&] { ReadBlock(1, 127, buffer.data(), 512); }), 0);
        const std::size_t got = std::min<std::size_t>(512, c.cut_to > 126 ? c.cut_to - 126 : 0);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(got),
                               Pattern(c.length).begin() + 126));
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(got), buffer.end(),
                                [](std::uint8_t b) { return b == 0; }));
        CloseFiles({1});
    }
}

TEST_F(FileServices, ReadOnlyFileOpensForReadingOnly) {
    dir_.Write("RO.ICO", Pattern(20));
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_read | fs::perms::group_read);
    OpenFile("RO.ICO", 1, FileMode::Bytes, kNoRecordLength);
    std::uint8_t buffer[20];
    ReadBlock(1, 1, buffer, 20);
    EXPECT_EQ(buffer[19], Pattern(20)[19]);
    EXPECT_EQ(ErrorOf([&] { WriteBlock(1, 1, buffer, 1); }), 75);
    CloseFiles({1});
    EXPECT_EQ(ErrorOf([] { OpenImageFile("RO.ICO", FileMode::Output); }), 75);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("RO.ICO"); }), 75);
    EXPECT_EQ(dir_.Read("RO.ICO"), Pattern(20));
}

TEST_F(FileServices, SharingInsideTheProgramFollowsTheTable) {
    dir_.Write("A.ICO", "icon");
    ASSERT_EQ(link((dir_.Path() / "A.ICO").c_str(), (dir_.Path() / "SAME.ICO").c_str()), 0);
    OpenFile("A.ICO", 1, FileMode::Bytes, kNoRecordLength);
    OpenFile("a.ico", 3, FileMode::Bytes, kNoRecordLength);
    OpenFile("SAME.ICO", 4, FileMode::Records, 2);  // the same file under another name
    // The .BAX load reads a file the listing holds open.
    EXPECT_EQ(ReadAll("A.ICO"), "icon");
    const struct {
        const char* name;
        FileMode mode;
        int error;
    } cases[] = {
        {"A.ICO", FileMode::Output, 55},
        {"SAME.ICO", FileMode::Output, 55},
        {"A.ICO", FileMode::Input, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { OpenFile(c.name, 5, c.mode, kNoRecordLength); }), c.error);
        CloseFiles({5});
    }
    EXPECT_EQ(ErrorOf([] { DeleteFiles("SAME.ICO"); }), 55);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("*.ICO"); }), 55);

    CloseFiles({});
    OpenImageFile("A.ICO", FileMode::Output);
    for (FileMode mode : {FileMode::Bytes, FileMode::Records, FileMode::Input, FileMode::Output}) {
        EXPECT_EQ(ErrorOf([&] { OpenFile("SAME.ICO", 1, mode, kNoRecordLength); }), 55);
    }
    EXPECT_EQ(ErrorOf([] { OpenImageFile("B.ICO", FileMode::Output); }), 55);
    CloseImageFile();
    DeleteFiles("SAME.ICO");
    EXPECT_TRUE(dir_.Exists("A.ICO"));
    EXPECT_FALSE(dir_.Exists("SAME.ICO"));
}

TEST_F(FileServices, NeverWritesOrDeletesThroughALink) {
    dir_.Write("target", "keep me");
    fs::create_symlink("target", dir_.Path() / "TEMP.VLT");
    fs::create_symlink("target", dir_.Path() / "X.BAX");
    fs::create_symlink("missing", dir_.Path() / "GONE.BAX");
    const struct {
        const char* what;
        int (*call)();
    } cases[] = {
        {"records", [] { return ErrorOf([] { OpenFile("TEMP.VLT", 2, FileMode::Records, 16); }); }},
        {"bytes", [] { return ErrorOf([] { OpenFile("x.bax", 1, FileMode::Bytes, -1); }); }},
        {"output", [] { return ErrorOf([] { OpenImageFile("X.BAX", FileMode::Output); }); }},
        {"dangling", [] { return ErrorOf([] { OpenImageFile("GONE.BAX", FileMode::Output); }); }},
        {"delete", [] { return ErrorOf([] { DeleteFiles("TEMP.VLT"); }); }},
        {"delete lower", [] { return ErrorOf([] { DeleteFiles("x.bax"); }); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), 75) << c.what;
    EXPECT_EQ(ErrorOf([] { DeleteFiles("*.BAX"); }), 53);  // a pattern meets no plain file
    for (const char* name : {"TEMP.VLT", "X.BAX", "GONE.BAX"}) {
        EXPECT_TRUE(fs::is_symlink(dir_.Path() / name)) << name;
    }
    EXPECT_FALSE(dir_.Exists("missing"));
    EXPECT_EQ(dir_.Read("target"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(ReadAll("X.BAX"), "keep me");  // reading through a link is harmless
}

TEST_F(FileServices, DeleteFilesHasASearchOfItsOwn) {
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO", "ONE.BAX", "two.bax", "KEEP.VLT"}) {
        dir_.Write(name, name);
    }
    const std::string first = FindFirst("*.ICO");
    DeleteFiles("*.BAX");
    EXPECT_EQ(ErrorOf([] { DeleteFiles("*.BAX"); }), 53);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("TEMP.VLT"); }), 53);
    EXPECT_EQ(ErrorOf([] { DeleteFiles(""); }), 52);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("NODIR/"); }), 52);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("A<.ICO"); }), 64);
    std::vector<std::string> rest{first};
    for (std::string name = FindNext(); !name.empty(); name = FindNext()) rest.push_back(name);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"A.ICO", "B.ICO", "C.ICO"}));
    EXPECT_FALSE(dir_.Exists("ONE.BAX"));
    EXPECT_FALSE(dir_.Exists("two.bax"));
    EXPECT_TRUE(dir_.Exists("KEEP.VLT"));
}

}  // namespace
}  // namespace icondeck::testing
