/*
 * Pins down the 16-byte cell record and the TEMP.VLT file that stores such records one after
 * another. The tests run in a temporary directory that is also the working directory, and
 * CellRecordFile is used through static calls, so its one open file is state shared by the whole
 * process. The order is therefore fixed: Create, then Append, Count, Read or Reset, then Close,
 * then Delete. Records are numbered from 1. Later tests carry a stored name on into SaveBaxFile to
 * see which file it makes.
 */
#include "app/browser/cell_record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "sys/dos_files/file_services.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using testing::TempDir;

using testing::ErrorOf;

CellRecord Record(std::int16_t x, std::int16_t y, std::int16_t col, std::int16_t row,
                  std::string_view name) {
    CellRecord r;
    r.x = x;
    r.y = y;
    r.col = col;
    r.row = row;
    r.SetName(name);
    return r;
}

// The layout is four 16-bit numbers, low byte first, then eight name bytes. 592 is 0x0250 and so
// becomes 50 02; -2 becomes FE FF. A short name is filled up with blanks and a long one is cut, so
// LONGERNAME keeps only LONGERNA.
TEST(CellRecord, EncodesLittleEndianWithBlankPaddedName) {
    const struct {
        CellRecord record;
        std::array<std::uint8_t, 16> bytes;
    } cases[] = {
        {Record(16, 33, 5, 5, "DUCK"),
         {16, 0, 33, 0, 5, 0, 5, 0, 'D', 'U', 'C', 'K', ' ', ' ', ' ', ' '}},
        {Record(592, 369, 77, 26, "ABCDEFGH"),
         {0x50, 0x02, 0x71, 0x01, 77, 0, 26, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {Record(-2, 0x7FFF, -32768, 1, "LONGERNAME"),
         {0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 1, 0, 'L', 'O', 'N', 'G', 'E', 'R', 'N', 'A'}},
        {Record(0, 0, 0, 0, "ABC"),
         {0, 0, 0, 0, 0, 0, 0, 0, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.Encode(), c.bytes);
        const CellRecord back = CellRecord::Decode(c.bytes);
        // Encoding the decoded record again covers the fields not compared one by one below, x, y
        // and the name.
        EXPECT_EQ(back.Encode(), c.bytes);
        EXPECT_EQ(back.col, c.record.col);
        EXPECT_EQ(back.row, c.record.row);
    }
}

class CellRecordFileTest : public ::testing::Test {
  protected:
    // gtest calls this before dir_ is destroyed, so a file left open by a failed assertion is
    // dealt with while its directory still exists.
    void TearDown() override { CloseFiles({}); }
    TempDir dir_;
};

TEST_F(CellRecordFileTest, AppendCountReadAndTheFileOnDisk) {
    CellRecordFile::Create();
    EXPECT_EQ(CellRecordFile::Count(), 0);
    std::vector<std::uint8_t> expected;
    for (std::int16_t k = 1; k <= 3; ++k) {
        const CellRecord r = Record(static_cast<std::int16_t>(16 + 64 * k), 33, 5, 5,
                                    std::string("ICON").append(std::to_string(k)));
        CellRecordFile::Append(r);
        EXPECT_EQ(CellRecordFile::Count(), k);
        const auto bytes = r.Encode();
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // Record 2 was made with k = 2, so its x is 16 + 64 * 2 = 144; record 1 has 80.
    EXPECT_EQ(CellRecordFile::Read(2).Encode(), Record(144, 33, 5, 5, "ICON2").Encode());
    EXPECT_EQ(CellRecordFile::Read(1).x, 80);
    // The file is compared before Close: the 48 bytes of three records must already be on disk,
    // with no header or separator.
    EXPECT_EQ(dir_.Read("TEMP.VLT"), expected);

    CellRecordFile::Close();
    CellRecordFile::Delete();
    EXPECT_FALSE(dir_.Exists("TEMP.VLT"));
    // A second Delete finds no file and must raise an error, not pass silently.
    EXPECT_EQ(ErrorOf([] { CellRecordFile::Delete(); }), 53);
}

TEST_F(CellRecordFileTest, CreateReplacesALeftover) {
    // DOS names ignore case but the host's file system may not, so a lower-case leftover has to go
    // too. If it stayed beside the new file, the directory would not be empty at the end of the
    // round.
    for (const char* leftover : {"TEMP.VLT", "temp.vlt"}) {
        // 64 bytes would count as four records if the old content survived.
        dir_.Write(leftover, std::string(64, 'x'));
        CellRecordFile::Create();
        EXPECT_EQ(CellRecordFile::Count(), 0) << leftover;
        CellRecordFile::Append(Record(1, 2, 3, 4, "NEW"));
        EXPECT_EQ(CellRecordFile::Count(), 1) << leftover;
        CellRecordFile::Close();
        CellRecordFile::Delete();
        EXPECT_TRUE(std::filesystem::is_empty(dir_.Path())) << leftover;
    }
}

// Paging: the record file is reset every 80 cells while the search goes on.
TEST_F(CellRecordFileTest, ResetDuringAListingDisturbsNeitherSearchNorNumbering) {
    // 200 files make two full pages of 80 and a rest of 40, so Reset runs twice in the middle of
    // the search.
    constexpr int kIcons = 200;
    for (int i = 0; i < kIcons; ++i)
        dir_.Write(std::string("I").append(std::to_string(i)).append(".ICO"), "");
    const auto base = [](std::string_view name) { return name.substr(0, name.find('.')); };
    const auto stored = [](const CellRecord& r) {
        const std::string text(r.name.begin(), r.name.end());
        return text.substr(0, text.find(' '));
    };
    std::set<std::string> seen;
    std::string page_first;
    // The search begins before the record file is created, so the directory also changes under a
    // search already under way.
    std::string name = FindFirst("*.ICO");
    CellRecordFile::Create();
    while (!name.empty()) {
        EXPECT_TRUE(seen.insert(name).second) << name;
        // The count is 0 at the start and after each Reset, so this catches the first name of
        // every page.
        if (CellRecordFile::Count() == 0) page_first = name;
        CellRecordFile::Append(Record(0, 0, 0, 0, base(name)));
        if (CellRecordFile::Count() == 80) {
            EXPECT_EQ(stored(CellRecordFile::Read(80)), base(name));
            EXPECT_EQ(stored(CellRecordFile::Read(1)), base(page_first));
            CellRecordFile::Reset();
            EXPECT_EQ(CellRecordFile::Count(), 0);
        }
        name = FindNext();
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kIcons));
    EXPECT_EQ(CellRecordFile::Count(), kIcons % 80);
    EXPECT_EQ(stored(CellRecordFile::Read(1)), base(page_first));
}

// The name field comes back from the disk, where anyone with access may have
// changed it: a file is made under it only while it is a bare DOS base name,
// so a conversion never writes outside the directory.
TEST_F(CellRecordFileTest, ReadRefusesANameFieldThatIsNoDosBaseName) {
    namespace fs = std::filesystem;
    const fs::path outside[] = {dir_.Path().parent_path() / "ESC.BAX", "/tmp/ZZ.BAX"};
    bool there_before[2];
    // A file of that name may already exist outside the test directory, so the check compares
    // before and after instead of demanding absence.
    for (int i = 0; i < 2; ++i) there_before[i] = fs::exists(outside[i]);
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"DUCK", 0},  {"duck~1", 0}, {"../ESC", 64}, {"/tmp/ZZ", 64}, {"..\\ESC", 64},
        {"C:ZZ", 64}, {"A B", 64},   {"A.B", 64},    {"", 64},        {"AB\tC", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellRecordFile::Create();
        CellRecordFile::Append(Record(16, 33, 5, 5, c.name));
        // What the conversion dialog makes of the record.
        const int error = ErrorOf([] {
            const CellRecord record = CellRecordFile::Read(1);
            CaptureBuffer buffer;
            SaveBaxFile(record.BaseName() + ".BAX", buffer.Bytes(), kBaxPayloadBytes);
        });
        EXPECT_EQ(error, c.error);
        CellRecordFile::Close();
        CellRecordFile::Delete();
        std::size_t made = 0;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            EXPECT_EQ(entry.path().extension(), ".BAX");
            // Removing the file lets the next case count from zero.
            fs::remove(entry.path());
            ++made;
        }
        EXPECT_EQ(made, c.error == 0 ? 1u : 0u);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fs::exists(outside[i]), there_before[i]) << outside[i];
}

// A name read back from the record is upper-cased as the directory's names
// are: whatever its case in the record, the conversion makes one file.
TEST_F(CellRecordFileTest, ReadUpperCasesTheNameSoOneDosNameMakesOneFile) {
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"abc", "ABC"}, {"Abc", "ABC"}, {"ABC", "ABC"}, {"duck~1", "DUCK~1"}, {"a_b$9", "A_B$9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CellRecordFile::Create();
        CellRecordFile::Append(Record(16, 33, 5, 5, c.stored));
        const CellRecord record = CellRecordFile::Read(1);
        EXPECT_EQ(record.BaseName(), c.read);
        CaptureBuffer buffer;
        SaveBaxFile(record.BaseName() + ".BAX", buffer.Bytes(), kBaxPayloadBytes);
        CellRecordFile::Close();
        CellRecordFile::Delete();
    }
    // The .BAX files of all five cases were left in place; the three spellings of abc must have
    // fallen together into one, leaving three names.
    std::set<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        made.insert(entry.path().filename().string());
    }
    EXPECT_EQ(made, (std::set<std::string>{"ABC.BAX", "DUCK~1.BAX", "A_B$9.BAX"}));
}

TEST_F(CellRecordFileTest, TheRecordFileIsReadableByItsOwnerOnly) {
    // With no mask, the mode seen is the one Create asks for. Under a mask of 077, a file
    // requested as 0666 would also come out as 0600 and the test would prove nothing.
    const mode_t saved = umask(0);
    for (bool leftover : {false, true}) {
        // Opening an existing file does not change its mode, so the second round checks that the
        // leftover's permissions are not inherited.
        if (leftover) dir_.Write("TEMP.VLT", "old");
        CellRecordFile::Create();
        struct stat st {};
        ASSERT_EQ(stat("TEMP.VLT", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << leftover;
        CellRecordFile::Close();
        CellRecordFile::Delete();
    }
    // The mask belongs to the whole process and would otherwise affect files made by later tests.
    umask(saved);
}

}  // namespace
}  // namespace icondeck
