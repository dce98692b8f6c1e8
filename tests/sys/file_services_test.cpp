/*
 * Exercises the file services on real files in a temporary directory, checking both the error
 * numbers raised and the bytes left on disk. Files are prepared through dir_ or the standard
 * library and then reached through the services by short upper-case names, so the two views can be
 * compared. The services keep state between calls: the search that FindFirst starts and FindNext
 * continues, the open file numbers and one image slot. The order of calls inside a test therefore
 * matters, and the fixture closes every file afterwards so that numbers are free again.
 */
#include "sys/file_services.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "tests/sys/file_test_support.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;

// Byte i is i * 7 + seed modulo 256: 1, 8, 15 and so on for seed 1. As 7 is odd, a value comes
// back only after 256 bytes, so data read from a slightly wrong offset does not match. Another
// seed changes every byte.
std::vector<std::uint8_t> Pattern(std::size_t n, int seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, so each char passes through unsigned char
    // first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Regular, non-hidden names in the order the file system returns them.
std::vector<std::string> RawOrder(const fs::path& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    while (const dirent* e = readdir(d)) {
        // DT_REG leaves out directories, links and pipes by their own type, without following a
        // link to its target.
        if (e->d_name[0] != '.' && e->d_type == DT_REG) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

// Reads through the image slot, so the slot must be free when this is called. One read of at most
// 4096 bytes is made and the text is cut to the count returned; a longer file would come back
// shortened.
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
    // The directory holds a.bax, so the first pattern fails by matching nothing and the second by
    // naming a directory that does not exist. Both give an empty name instead of an error, and
    // neither leaves a search for FindNext to continue.
    for (const char* pattern : {"*.ICO", "NOWHERE/*.ICO"}) {
        EXPECT_EQ(FindFirst(pattern), "") << pattern;
        EXPECT_EQ(ErrorOf([] { FindNext(); }), 5) << pattern;
    }
}

TEST_F(FileServices, ListsPlainFilesInDirectoryOrderUnderShortNames) {
    // Real names map to the names the search must report. A name that does not fit is stripped of
    // its space or inner dot, cut to six characters and given ~1, with only the last extension
    // kept: "my duck.ico" becomes MYDUCK~1.ICO.
    const std::map<std::string, std::string> reported = {
        {"b.ico", "B.ICO"},
        {"A.ICO", "A.ICO"},
        {"folder.ico.ico", "FOLDER~1.ICO"},
        {"my duck.ico", "MYDUCK~1.ICO"},
        {"RO.ICO", "RO.ICO"},
    };
    // Each file holds its own real name, so reading it under the reported name later proves which
    // file was reached.
    for (const auto& [real, name] : reported) dir_.Write(real, real);
    for (const char* other : {"x.bax", "TEMP.VLT", ".hidden.ico"}) dir_.Write(other, "x");
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_read);
    // The directory, the link and the pipe all match *.ICO by name, so only their type can keep
    // them out of the listing.
    fs::create_directory(dir_.Path() / "SUB.ICO");
    fs::create_symlink("A.ICO", dir_.Path() / "LINK.ICO");
    ASSERT_EQ(mkfifo((dir_.Path() / "PIPE.ICO").c_str(), 0666), 0);

    // The map is sorted by name, while the search must follow directory order, so the expected
    // list is built from the raw order.
    std::vector<std::string> expected;
    for (const auto& real : RawOrder(dir_.Path())) {
        if (reported.count(real)) expected.push_back(reported.at(real));
    }
    const auto names = Listing("*.ICO");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ErrorOf([] { FindNext(); }), 5);
    EXPECT_EQ(Listing("*.ico"), names);  // a new search starts again from the first entry
    // Seven are the five icons plus x.bax and TEMP.VLT; the hidden file, directory, link and pipe
    // do not count. An empty pattern lists the same files as *.*.
    EXPECT_EQ(Listing("*.*").size(), 7u);
    EXPECT_EQ(Listing("").size(), 7u);

    // Every reported name, in either case, reaches the real file.
    for (const auto& [real, name] : reported) {
        EXPECT_EQ(ReadAll(name), real) << name;
        EXPECT_EQ(ReadAll(Lower(name)), real) << name;
    }
    // Write permission has to come back first, because DeleteFiles refuses a read-only file with
    // error 75.
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_write, fs::perm_options::add);
    for (const auto& [real, name] : reported) {
        DeleteFiles(Lower(name));
        EXPECT_FALSE(dir_.Exists(real)) << name;
    }
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{});
    // Its target A.ICO is deleted by now, so what must survive here is the link's own entry, left
    // dangling.
    EXPECT_TRUE(dir_.Exists("LINK.ICO"));
}

TEST_F(FileServices, CaseTwinsGetAnAliasAndKeepIt) {
    dir_.Write("duck.ico", "lower");
    dir_.Write("DUCK.ICO", "upper");
    // The twin that comes first in the directory gets the plain name, and that order belongs to
    // the file system, so the test looks it up before deciding which content to expect. The size
    // check stops the test where the file system does not tell case apart.
    const auto raw = RawOrder(dir_.Path());
    ASSERT_EQ(raw.size(), 2u);
    const std::string first = raw[0] == "duck.ico" ? "lower" : "upper";
    const std::string second = first == "lower" ? "upper" : "lower";

    EXPECT_EQ(Listing("*.ICO"), (std::vector<std::string>{"DUCK.ICO", "DUCK~1.ICO"}));
    EXPECT_EQ(ReadAll("DUCK.ICO"), first);
    EXPECT_EQ(ReadAll("duck~1.ico"), second);

    // Other files coming and going leave the names as they were.
    dir_.Write("DUCK~2.ICO", "third");
    // One name arrives from outside and another is created and deleted through the services, so
    // the directory changes in both ways before the alias is used again.
    OpenFile("NEW.ICO", 1, FileMode::Bytes, kNoRecordLength);
    CloseFiles({1});
    DeleteFiles("NEW.ICO");
    EXPECT_EQ(ReadAll("DUCK~1.ICO"), second);
    EXPECT_EQ(ReadAll("DUCK~2.ICO"), "third");

    // The alias must remove the second twin only: of three files, the first twin and DUCK~2.ICO
    // remain.
    DeleteFiles("DUCK~1.ICO");
    EXPECT_EQ(RawOrder(dir_.Path()).size(), 2u);
    EXPECT_EQ(ReadAll("DUCK.ICO"), first);
}

TEST_F(FileServices, SeesChangesMadeBySomeoneElse) {
    dir_.Write("A.ICO", "a");
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{"A.ICO"});
    // These changes go past the services, so names remembered from the first listing must not be
    // used unchecked: the new file has to appear, and the removed one has to give error 53.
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
    // Most rows break several rules at once, and the error shows which check comes first. "A*.ICO"
    // with number 256 gives 52, yet with number 0 it gives 64, so zero is refused only after the
    // name is checked. "C:" with the busy number 7 and record length 0 gives 64, ahead of both 55
    // and 5. Number 7 and HERE.ICO are held open for the rows that expect 55.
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
        // Bytes mode creates a missing file, so a check made too late would leave A.ICO behind.
        EXPECT_FALSE(dir_.Exists("A.ICO")) << c.name;
    }
    // The drive letter may be in lower case and a backslash separates directories; the new file
    // keeps the case it was given.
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

    // The old file has 766 bytes and 671 are written, so the last 95 old bytes must be gone after
    // closing.
    OpenImageFile("LONG.BAX", FileMode::Output);
    const auto image = Pattern(671, 3);
    WriteImageFile(image.data(), 671);
    CloseFiles({});  // closes the image slot as well, cutting it after its last byte
    EXPECT_EQ(dir_.Read("LONG.BAX"), image);
    EXPECT_EQ(dir_.Read("OLD.VLT"), Pattern(48));
    EXPECT_EQ(ErrorOf([] { ReadImageFile(nullptr, 0); }), 52);
    EXPECT_EQ(ErrorOf([] { OpenImageFile("NONE.BAX", FileMode::Input); }), 53);

    // Opening for output and closing without a write must still create the file, empty.
    OpenImageFile("NEW.BAX", FileMode::Output);
    CloseImageFile();
    EXPECT_EQ(dir_.Read("NEW.BAX").size(), 0u);
}

TEST_F(FileServices, RecordFilePositions) {
    OpenFile("R.VLT", 2, FileMode::Records, 16);
    std::array<std::uint8_t, 16> record;
    for (std::uint8_t k = 1; k <= 3; ++k) {
        record.fill(k);
        // Without a position each write goes to the next record, here at offsets 0, 16 and 32,
        // which makes 48 bytes.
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
    // Record 6 starts at offset 5 * 16 = 80, so a write of 8 bytes ends the file at 88.
    WriteBlock(2, std::nullopt, record.data(), 8);  // record 6: position grew after the empty read
    EXPECT_EQ(FileLength(2), 5 * 16 + 8);

    // Records count from 1, so 0 and -1 are refused, and 17 bytes do not fit a record of 16.
    // Record 268435457 would start at 268435456 * 16 = 2^32, one past the largest 32-bit offset;
    // the record before it starts at 4294967280 and is accepted below. Reads and writes must agree
    // on each row.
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
    // The buffer starts as ones, so the zero expected at index 88 can only come from the read.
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
    // Byte positions count from 1, so 127 is offset 126. The file has 600 - 126 = 474 bytes from
    // there; the other 38 of the 512 must turn from 0xAA to zero.
    ReadBlock(1, 127, buffer.data(), 512);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 474, content.begin() + 126));
    EXPECT_TRUE(std::all_of(buffer.begin() + 474, buffer.end(), [](auto b) { return b == 0; }));

    // Unnumbered accesses go on from the bytes actually read.
    ReadBlock(1, 1, buffer.data(), 10);
    ReadBlock(1, std::nullopt, buffer.data(), 5);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5, content.begin() + 10));
    ReadBlock(1, 598, buffer.data(), 10);  // 3 bytes arrive, the position ends at the file's end
    const std::uint8_t tail[] = {0x55, 0x66};
    // The read began at offset 597 and got the last 3 bytes, so this write lands at offsets 600
    // and 601 and the length becomes 602. Counting the 10 bytes asked for would have left a gap.
    WriteBlock(1, std::nullopt, tail, 2);
    EXPECT_EQ(FileLength(1), 602);
    // Position 1000 is offset 999, so two bytes end the file at 1001.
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
    // Error 54 means the number is open in a mode without block access; error 52 covers numbers
    // that are not open or out of range. FileLength works in every mode, so it is tried only on
    // the rows with 52.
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

TEST_F(FileServices, ReadOnlyFileOpensForReadingOnly) {
    dir_.Write("RO.ICO", Pattern(20));
    fs::permissions(dir_.Path() / "RO.ICO", fs::perms::owner_read | fs::perms::group_read);
    OpenFile("RO.ICO", 1, FileMode::Bytes, kNoRecordLength);
    std::uint8_t buffer[20];
    ReadBlock(1, 1, buffer, 20);
    EXPECT_EQ(buffer[19], Pattern(20)[19]);
    // Opening succeeded although the file cannot be written, so the refusal must come with the
    // first write.
    EXPECT_EQ(ErrorOf([&] { WriteBlock(1, 1, buffer, 1); }), 75);
    CloseFiles({1});
    EXPECT_EQ(ErrorOf([] { OpenImageFile("RO.ICO", FileMode::Output); }), 75);
    // Unix lets a file be removed when its directory is writable, whatever the file's own
    // permissions, so this refusal has to come from the service itself.
    EXPECT_EQ(ErrorOf([] { DeleteFiles("RO.ICO"); }), 75);
    EXPECT_EQ(dir_.Read("RO.ICO"), Pattern(20));
}

TEST_F(FileServices, SharingInsideTheProgramFollowsTheTable) {
    dir_.Write("A.ICO", "icon");
    // A hard link gives one file two names. Sharing must be judged by the file and not by its
    // name, or SAME.ICO would slip past the checks below.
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
        // Closes number 5 if the open went through and does nothing if it was refused, so each row
        // starts with the number free.
        CloseFiles({5});
    }
    EXPECT_EQ(ErrorOf([] { DeleteFiles("SAME.ICO"); }), 55);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("*.ICO"); }), 55);

    CloseFiles({});
    OpenImageFile("A.ICO", FileMode::Output);
    // A file open for output is shared with nobody, whatever mode the second open asks for.
    for (FileMode mode : {FileMode::Bytes, FileMode::Records, FileMode::Input, FileMode::Output}) {
        EXPECT_EQ(ErrorOf([&] { OpenFile("SAME.ICO", 1, mode, kNoRecordLength); }), 55);
    }
    // B.ICO is a different file, so the error here comes from the image slot being taken.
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
    // Creating a file through this link would make "missing" appear, which is checked further
    // down.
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
    // This search stays in progress while DeleteFiles goes through patterns of its own; FindNext
    // must then go on with *.ICO as if nothing had happened.
    const std::string first = FindFirst("*.ICO");
    DeleteFiles("*.BAX");
    EXPECT_EQ(ErrorOf([] { DeleteFiles("*.BAX"); }), 53);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("TEMP.VLT"); }), 53);
    EXPECT_EQ(ErrorOf([] { DeleteFiles(""); }), 52);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("NODIR/"); }), 52);
    EXPECT_EQ(ErrorOf([] { DeleteFiles("A<.ICO"); }), 64);
    std::vector<std::string> rest{first};
    for (std::string name = FindNext(); !name.empty(); name = FindNext()) rest.push_back(name);
    // The directory order is not known here, so the names are sorted before they are compared.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"A.ICO", "B.ICO", "C.ICO"}));
    EXPECT_FALSE(dir_.Exists("ONE.BAX"));
    EXPECT_FALSE(dir_.Exists("two.bax"));
    EXPECT_TRUE(dir_.Exists("KEEP.VLT"));
}

}  // namespace
}  // namespace icondeck::testing
