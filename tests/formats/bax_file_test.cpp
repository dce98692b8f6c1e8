/*
 * Turns a 32 x 32 screen cell into a .BAX file and reads it back, checking bytes and error
 * numbers. A file is a 7-byte header, ending in a length word stored low byte first, and then the
 * payload. The conversion tests paint an icon on the planar screen, capture the cell into a
 * buffer, save it and compare the result with a hex dump. The load tests make files whose length
 * word and real size may disagree, and check how much reached the buffer. Several failure tests
 * then load a good file, to show that the failed call left no file open.
 */
#include "formats/bax_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_cell.h"
#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"
#include "tests/formats/format_fixtures.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using format_test::Bytes;
using format_test::ErrorOf;
using format_test::HexFixture;

class BaxFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        // A patterned background rather than a blank one, so a capture that strays outside the
        // painted cell picks up foreign pixels.
        gfx_test::FillPattern(11);
    }
    void TearDown() override { CloseFiles({}); }

    // What the conversion dialog does with a cell at (x, y).
    void Convert(int x, int y, const std::string& name) {
        CaptureBuffer buffer;
        CaptureBlock(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                     static_cast<std::int16_t>(x + 31), static_cast<std::int16_t>(y + 31),
                     buffer.Bytes());
        // The corners passed to the capture are inclusive, hence x + 31 for 32 columns. The saved
        // length is the fixed payload size, not the size of the captured block.
        SaveBaxFile(name, buffer.Bytes(), kBaxPayloadBytes);
    }

    // The icon's 766 bytes are 126 of headers and palette, 512 of bitmap (32 rows of 16 bytes) and
    // 128 of mask; only the bitmap is painted. A failed size check leaves this helper but not the
    // test that called it.
    static void PaintIcon(const Bytes& icon, int x, int y) {
        ASSERT_EQ(icon.size(), 766u);
        PaintIcoBitmap(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       IcoBitmap(icon.data() + 126, 512));
    }

    // The slot is free again: a load of a good file works.
    void ExpectSlotClosed() {
        // GOOD.BAX stays in the directory afterwards, so a test that counts directory entries has
        // to remove it.
        dir_.Write("GOOD.BAX", HexFixture("asymmetric.bax.hex"));
        LoadBuffer buffer;
        EXPECT_EQ(ErrorOf([&] { LoadBaxFile("GOOD.BAX", buffer.Bytes()); }), std::nullopt);
    }

    // The tests pass bare names to the save and load calls and to fopen and then look for the
    // files here, so this must be the working directory while they run.
    testing::TempDir dir_;
};

TEST_F(BaxFileTest, ConvertingTheFixtureIconWritesTheHandWorkedFile) {
    const Bytes expected = HexFixture("asymmetric.bax.hex");
    ASSERT_EQ(expected.size(), kBaxFileBytes);
    // An unaligned cell, so the capture has to shift every byte.
    PaintIcon(HexFixture("asymmetric.ico.hex"), 203, 77);
    // 203 is 25 * 8 + 3, so a row of the cell, columns 203 to 234, touches five screen bytes (25
    // to 29) although it packs into four.
    Convert(203, 77, "ASYM.BAX");
    EXPECT_EQ(dir_.Read("ASYM.BAX"), expected);

    // Converting again, over a longer file of the name, gives the same bytes.
    dir_.Write("ASYM.BAX", Bytes(766, 0xEE));
    Convert(203, 77, "ASYM.BAX");
    EXPECT_EQ(dir_.Read("ASYM.BAX"), expected);
    EXPECT_TRUE(Screen().IsAtRest());
}

// The load segment is one fixed value, not the buffer's address: two
// processes whose capture buffers lie at different addresses write the same
// bytes.
TEST_F(BaxFileTest, TwoProcessesConvertingTheSameIconWriteTheSameBytes) {
    PaintIcon(HexFixture("asymmetric.ico.hex"), 203, 77);
    // A forked child starts with a copy of the painted screen and of the parent's address space.
    // Without the ballast both children would therefore allocate their buffers alike, and the
    // comparison would prove nothing.
    const auto convert_in_child = [](const char* name, int buffers_before) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Buffers held first put the capture buffer at another address.
            std::vector<std::unique_ptr<CaptureBuffer>> ballast;
            for (int i = 0; i < buffers_before; ++i) {
                ballast.push_back(std::make_unique<CaptureBuffer>());
            }
            CaptureBuffer buffer;
            CaptureBlock(203, 77, 234, 108, buffer.Bytes());
            SaveBaxFile(name, buffer.Bytes(), kBaxPayloadBytes);
            const auto address = reinterpret_cast<std::uintptr_t>(buffer.Bytes().data());
            std::FILE* out = std::fopen((std::string(name) + ".ADR").c_str(), "w");
            std::fprintf(out, "%zx", static_cast<std::size_t>(address));
            std::fclose(out);
            // _exit keeps the child from running on into the rest of the test, and it skips
            // destructors and the flushing of streams. The address file must be closed before this
            // point or its text would be lost.
            _exit(0);
        }
        // If fork or waitpid fails, status keeps this value and the check for 0 below fails.
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0) << name;
    };
    convert_in_child("FIRST.BAX", 0);
    convert_in_child("SECOND.BAX", 3);
    const Bytes first_address = dir_.Read("FIRST.BAX.ADR");
    // Tests the premise first: with equal addresses, equal files would say nothing about the
    // header.
    ASSERT_NE(first_address, dir_.Read("SECOND.BAX.ADR")) << "the buffers did not move";
    EXPECT_EQ(dir_.Read("FIRST.BAX"), HexFixture("asymmetric.bax.hex"));
    EXPECT_EQ(dir_.Read("SECOND.BAX"), dir_.Read("FIRST.BAX"));
}

TEST_F(BaxFileTest, SaveWritesHeaderAndTheFirstLengthBytes) {
    Bytes buffer(20);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
    SaveBaxFile("PART.BAX", buffer, 5);
    const Bytes file = dir_.Read("PART.BAX");
    // In order: the signature, the fixed segment word 0x1000 low byte first, a zero word, the
    // length 5, and five of the buffer's twenty bytes.
    EXPECT_EQ(file, (Bytes{0xFD, 0x00, 0x10, 0, 0, 5, 0, 1, 2, 3, 4, 5}));
}

TEST_F(BaxFileTest, SaveRefusesALengthBeyondItsBuffer) {
    Bytes buffer(10);
    EXPECT_EQ(ErrorOf([&] { SaveBaxFile("LONG.BAX", buffer, 11); }), 5);
    // The length is checked before the file is created, so a refusal leaves no empty file.
    EXPECT_FALSE(dir_.Exists("LONG.BAX"));
}

// A disk that takes only part of the file: error 61, and the directory is as
// it was before, an earlier file of the name included, with no temporary.
TEST_F(BaxFileTest, ShortWriteIsError61AndLeavesTheEarlierFile) {
    // The case without a file has to come first, because FULL.BAX is not deleted between rounds.
    const std::optional<Bytes> earlier[] = {std::nullopt, Bytes(766, 0xEE), Bytes{}};
    for (const auto& old : earlier) {
        SCOPED_TRACE(old ? std::to_string(old->size()) + " bytes before" : "no file before");
        if (old) dir_.Write("FULL.BAX", *old);
        CaptureBuffer buffer;
        // Going past the file size limit raises SIGXFSZ, which by default ends the process;
        // ignored, it lets the write fail with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, since an unprivileged process could not raise a lowered
        // hard limit again.
        small.rlim_cur = 300;
        setrlimit(RLIMIT_FSIZE, &small);
        const auto error =
            ErrorOf([&] { SaveBaxFile("FULL.BAX", buffer.Bytes(), kBaxPayloadBytes); });
        // Restored before anything else is written, as the limit would also hold for GOOD.BAX and
        // the test's own output.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(error, 61);
        EXPECT_EQ(dir_.Exists("FULL.BAX"), old.has_value());
        if (old) {
            EXPECT_EQ(dir_.Read("FULL.BAX"), *old);
        }
        std::size_t names = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(dir_.Path())) {
            ++names;
        }
        EXPECT_EQ(names, old ? 1u : 0u);
        ExpectSlotClosed();
        std::filesystem::remove(dir_.Path() / "GOOD.BAX");
    }
}

TEST_F(BaxFileTest, SaveIntoAMissingDirectoryIsTheFileServicesError) {
    CaptureBuffer buffer;
    EXPECT_EQ(ErrorOf([&] { SaveBaxFile("NODIR/X.BAX", buffer.Bytes(), kBaxPayloadBytes); }), 76);
    ExpectSlotClosed();
}

// The segment word here is 0x1234, not the one a save writes, so the files that load show that its
// value does not matter. A length of 664, 0x0298, is stored as 98 02.
Bytes Header(std::uint16_t length, std::uint8_t signature = kBaxSignature) {
    return {signature,
            0x34,
            0x12,
            0,
            0,
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8)};
}

// A header and then count payload bytes 1, 2, 3, ...
Bytes File(std::uint16_t length, std::size_t count, std::uint8_t signature = kBaxSignature) {
    // The length word and the real payload size are set separately, so a file can claim more or
    // less than it holds. Payload values wrap: the 256th byte is 0.
    Bytes file = Header(length, signature);
    for (std::size_t i = 0; i < count; ++i) file.push_back(static_cast<std::uint8_t>(i + 1));
    return file;
}

// An error does not imply an untouched buffer, so bytes_loaded is given for refused files too.
struct LoadCase {
    const char* what;
    Bytes file;
    std::optional<int> error;
    std::size_t bytes_loaded;  // payload bytes expected at the buffer's start
};

TEST_F(BaxFileTest, LoadReadsTheLengthWordsBytesOrRefusesTheFile) {
    // A length above the buffer's 666 bytes is refused before any payload is read, while 665 fits
    // the buffer and fails only when the file runs out, with 664 bytes already stored. 759 payload
    // bytes plus the header make 766, the size of an icon file.
    const LoadCase cases[] = {
        {"written by the system", File(664, 664), std::nullopt, 664},
        {"length word below the bytes that follow", File(100, 664), std::nullopt, 100},
        {"length word 0", File(0, 664), std::nullopt, 0},
        {"length word filling the buffer", File(666, 759), std::nullopt, 666},
        {"length word above the file", File(665, 664), 54, 664},
        {"length word above the buffer", File(700, 759), 54, 0},
        {"length word 0xFFFF", File(0xFFFF, 759), 54, 0},
        {"icon named .BAX", HexFixture("asymmetric.ico.hex"), 54, 0},
        {"wrong signature", File(664, 664, 0xFE), 54, 0},
        {"header cut short", Bytes{0xFD, 0x00, 0xA0, 0x00, 0x00, 0x98}, 54, 0},
        {"empty file", Bytes{}, 54, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("CASE.BAX", c.file);
        LoadBuffer buffer;
        EXPECT_EQ(ErrorOf([&] { LoadBaxFile("CASE.BAX", buffer.Bytes()); }), c.error);
        // The buffer starts as zeros, so this also checks that nothing is stored past the loaded
        // bytes.
        Bytes expected(buffer.SizeBytes(), 0);
        // The min keeps the start within files shorter than a header, such as the empty one, where
        // zero bytes are copied.
        std::copy_n(c.file.begin() + std::min<std::size_t>(c.file.size(), kBaxHeaderBytes),
                    c.bytes_loaded, expected.begin());
        EXPECT_EQ(Bytes(buffer.Bytes().begin(), buffer.Bytes().end()), expected);
        ExpectSlotClosed();
        // The same load from the file's bytes in memory.
        LoadBuffer from_memory;
        EXPECT_EQ(ErrorOf([&] { LoadBaxImage(c.file, from_memory.Bytes()); }), c.error);
        EXPECT_EQ(Bytes(from_memory.Bytes().begin(), from_memory.Bytes().end()), expected);
    }
}

TEST_F(BaxFileTest, LoadOfAMissingFileIsError53) {
    LoadBuffer buffer;
    EXPECT_EQ(ErrorOf([&] { LoadBaxFile("NONE.BAX", buffer.Bytes()); }), 53);
    ExpectSlotClosed();
}

TEST_F(BaxFileTest, SavedFileLoadsBackIntoTheBuffer) {
    CaptureBuffer saved;
    CaptureBlock(300, 200, 331, 231, saved.Bytes());
    SaveBaxFile("BACK.BAX", saved.Bytes(), kBaxPayloadBytes);
    // BaxFileBytes builds the file image in memory and must agree with what the save puts on disk.
    EXPECT_EQ(dir_.Read("BACK.BAX"), BaxFileBytes(saved.Bytes(), kBaxPayloadBytes));
    LoadBuffer loaded;
    LoadBaxFile("BACK.BAX", loaded.Bytes());
    // Only the payload is stored in the file, so the comparison stops there rather than at the end
    // of the capture buffer.
    EXPECT_TRUE(std::equal(saved.Bytes().begin(), saved.Bytes().begin() + kBaxPayloadBytes,
                           loaded.Bytes().begin()));
}

}  // namespace
}  // namespace icondeck
