/*
 * Checks the ways the program ends: an error report, a break during line input and a plain end
 * with a status. The fake platform ends the program by throwing ProcessEnded, so a test can catch
 * the status and then examine the screen, stderr, the open files and the window. Keys, breaks and
 * requests to end are scripted before the end is run, because the code under test takes them while
 * it waits. The fixture starts each test in graphics mode on a freshly reset platform.
 */
#include "sys/program_exit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gfx/planar_screen.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "sys/console.h"
#include "sys/display_mode.h"
#include "sys/dos_files/file_services.h"
#include "sys/line_input.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/console_cells.h"

namespace icondeck {
namespace {

using console_test::CellColour;
using console_test::RowText;

// Runs an end of the program and returns the exit status it ended with.
template <typename End>
int ExitStatusOf(End end) {
    try {
        end();
    } catch (const fake::ProcessEnded& ended) {
        return ended.status;
    }
    // Reached only if the call returned normally. Other exceptions, such as a RunTimeError, are
    // not caught here and fail the test by themselves.
    ADD_FAILURE() << "the program did not end";
    return -1;
}

// FileLength raises an error for a number that is not open, which serves as the answer here; the
// length itself does not matter.
bool FileNumberOpen(FileNumber number) {
    try {
        FileLength(number);
        return true;
    } catch (const RunTimeError&) {
        return false;
    }
}

class ProgramExitTest : public ::testing::Test {
  protected:
    // Tests that end the program several times call this again before each pass, since an end
    // leaves graphics mode. The reset comes first so that nothing scripted or drawn earlier
    // reaches the new start.
    void SetUp() override {
        fake::Reset();
        StartUp();
        SetGraphicsMode();
    }
    void TearDown() override { CloseFiles({}); }
};

TEST_F(ProgramExitTest, ReportLineNamesTheNumberModuleAndLocation) {
    // Numbers below ten are written with two digits, and a number without a message of its own
    // gives "Unprintable error" without the number.
    const struct {
        int number;
        const char* message;
    } cases[] = {
        {53, "Error 53 occurred"}, {61, "Error 61 occurred"},  {5, "Error 05 occurred"},
        {80, "Error 80 occurred"}, {1, "Unprintable error"},   {60, "Unprintable error"},
        {77, "Unprintable error"}, {255, "Unprintable error"},
    };
    for (const auto& c : cases) {
        const RunTimeError error(c.number);
        EXPECT_EQ(ReportLine(error),
                  std::string(c.message) + " in module ICONDECK at address " + error.Site().Text())
            << c.number;
    }
    // The address depends on where the error was raised, so only its form is checked: four
    // hexadecimal digits, a colon and four more.
    EXPECT_TRUE(
        std::regex_match(RunTimeError(53).Site().Text(), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
    EXPECT_EQ(ReportLine(RunTimeError::Internal()), "Internal error");
}

TEST_F(ProgramExitTest, ErrorReportGoesOnTheScreenAndStderrAndEndsWith255) {
    testing::TempDir dir;
    // Left open on purpose, to show that the report closes files without deleting them.
    OpenFile("TEMP.VLT", 2, FileMode::Records, 16);
    const RunTimeError error(61);
    const std::string line = ReportLine(error);

    ::testing::internal::CaptureStderr();
    const int status = ExitStatusOf([&] { ReportError(error); });
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 255);
    EXPECT_EQ(written, line + "\nicondeck: Disk full (error 61)\n")
        << "the report, then the same in words";
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(CellColour(picture, 1, 1), 0) << "the report starts on a new line";
    // One column more than the line is read, so the blank at the end proves that nothing follows
    // the report.
    EXPECT_EQ(RowText(picture, 2, 1, static_cast<int>(line.size()) + 1), line + " ");
    EXPECT_EQ(CellColour(picture, 3, 1), 0) << "no prompt on the scripted platform";
    EXPECT_EQ(fake::EventWaits(), 0);
    EXPECT_FALSE(InGraphicsMode());
    EXPECT_FALSE(fake::WindowOpen());
    EXPECT_FALSE(FileNumberOpen(2));
    EXPECT_TRUE(dir.Exists("TEMP.VLT")) << "no file is deleted";
}

// The line in words names the file a service failed on and the system's
// reason when there is one; the number's own words otherwise.
TEST_F(ProgramExitTest, WordsLineNamesTheFileAndTheReason) {
    testing::TempDir dir;
    dir.Write("RO.ICO", std::vector<std::uint8_t>(766, 1));
    // The bare name works because the temporary directory is the current one.
    ASSERT_EQ(chmod("RO.ICO", 0444), 0);
    dir.Write("DUCK.ICO", std::vector<std::uint8_t>(766, 1));
    struct Case {
        const char* what;
        void (*fail)();
        const char* line;
    };
    // The file is named as the caller wrote it, so duck.ico stays in lower case although the file
    // on disk is DUCK.ICO.
    const Case cases[] = {
        {"missing input", [] { OpenFile("MISSING.ICO", 1, FileMode::Input, kNoRecordLength); },
         "icondeck: MISSING.ICO: No such file or directory (error 53)"},
        {"read-only file written",
         [] {
             OpenFile("RO.ICO", 1, FileMode::Bytes, kNoRecordLength);
             WriteBlock(1, 1, "x", 1);
         },
         "icondeck: RO.ICO: Path/File access error (error 75)"},
        {"file open twice",
         [] {
             OpenFile("DUCK.ICO", 1, FileMode::Bytes, kNoRecordLength);
             OpenImageFile("duck.ico", FileMode::Output);
         },
         "icondeck: duck.ico: File already open (error 55)"},
        {"no file concerned", [] { throw RunTimeError(ErrorNumber::IllegalFunctionCall); },
         "icondeck: Illegal function call (error 5)"},
        {"internal", [] { throw RunTimeError::Internal(); }, "icondeck: Internal error"},
    };
    for (const Case& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(WordsLine(error), c.line) << c.what;
        }
        // Two of the cases leave number 1 open. Without this, the next open under that number
        // would fail for being in use and the line would name the wrong cause.
        CloseFiles({});
    }
}

TEST_F(ProgramExitTest, PromptFollowsAnEmptyLineAndDiscardsTypedAheadKeys) {
    fake::SetPromptAllowed(true);
    fake::QueueKey('q', 16);  // typed ahead: must not answer the prompt
    // The script is taken in order: the picture is kept while the prompt waits, then the key
    // arrives that answers it.
    fake::ScriptSnapshot();
    fake::ScriptKey(0, 81);
    // From row 5 the report goes to row 6, row 7 stays empty, the prompt stands in row 8 and the
    // cursor ends at the start of row 9.
    ConsoleCursor = {5, 30};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf([] { ReportError(RunTimeError(53)); }), 255);
    ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(fake::ScriptDone()) << "the prompt waited for a key of its own";
    ASSERT_EQ(fake::Snapshots().size(), 1u);
    const auto& waiting = fake::Snapshots()[0];
    EXPECT_EQ(RowText(waiting, 6, 1, 17), "Error 53 occurred");
    EXPECT_EQ(CellColour(waiting, 7, 1), 0);
    EXPECT_EQ(RowText(waiting, 8, 1, 32), "Hit any key to return to system ");
    EXPECT_EQ(ConsoleCursor.row, 9);
    EXPECT_EQ(ConsoleCursor.column, 1);
    platform::KeyReport left;
    EXPECT_FALSE(platform::TakeKeyReport(left)) << "an extended key leaves nothing behind";
}

TEST_F(ProgramExitTest, QuitRequestAnswersThePrompt) {
    fake::SetPromptAllowed(true);
    // No key is scripted, so only the request can end the wait. Its status 0 must not replace the
    // 255 of the error.
    fake::ScriptQuit(0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf([] { ReportError(RunTimeError(7)); }), 255);
    ::testing::internal::GetCapturedStderr();
}

TEST_F(ProgramExitTest, QuitRequestedBeforeTheReportSkipsThePromptsMoment) {
    // Every wait returns at once while a request to end is pending; the
    // prompt's short moment must not spin through them until its ticks pass.
    fake::SetPromptAllowed(true);
    fake::ScriptQuit(143);
    // This wait takes the request from the script, so it is already pending when the report
    // begins.
    platform::WaitForEvent(platform::kNoTimeout);
    ASSERT_EQ(platform::QuitRequest(), 143);
    const std::uint32_t ticks = fake::Ticks();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf([] { ReportError(RunTimeError(7)); }), 255);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake::Ticks(), ticks);
}

TEST_F(ProgramExitTest, ReportWithoutTheGraphicsScreenGoesToStderrOnly) {
    SetTextMode();
    const auto before = fake::CurrentPicture();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf([] { ReportError(RunTimeError(5)); }), 255);
    // Only the first 17 characters are compared, as the module and the address follow them.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().substr(0, 17), "Error 05 occurred");
    EXPECT_EQ(fake::CurrentPicture(), before);
    EXPECT_EQ(ConsoleCursor.row, 1);
}

TEST_F(ProgramExitTest, BreakDuringLineInputFollowsTheTypedCharacters) {
    for (bool prompt : {false, true}) {
        // The first pass ended the program, so the second needs a fresh start.
        SetUp();
        fake::SetPromptAllowed(prompt);
        fake::ScriptText("12");
        fake::ScriptBreak();
        if (prompt) {
            fake::ScriptSnapshot();
            fake::ScriptKey('x', 45);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ExitStatusOf([] { InputLine(10, 37); }), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "*Break*\n");
        EXPECT_FALSE(InGraphicsMode());
        EXPECT_TRUE(fake::ScriptDone());

        // With a prompt the picture is the one kept while it waited; without one, the last picture
        // is used.
        const auto picture = prompt ? fake::Snapshots().at(0) : fake::CurrentPicture();
        // Input starts at column 37, so "12" fills columns 37 and 38 and *Break* columns 39 to 45;
        // the blanks at 36 and 46 show that nothing else was written.
        EXPECT_EQ(RowText(picture, 10, 36, 11), " 12*Break* ") << prompt;
        const std::string prompt_row = prompt ? "Hit any key to return to system" : "";
        // The prompt has 31 characters and is padded to 32. It stands in the row right after the
        // break, without the empty line that follows an error report.
        EXPECT_EQ(RowText(picture, 11, 1, 32),
                  prompt_row + std::string(32 - prompt_row.size(), ' '))
            << prompt;
    }
}

TEST_F(ProgramExitTest, EndProgramClosesFilesAndGivesTheStatus) {
    for (int status : {0, 128 + 2}) {
        SetUp();
        testing::TempDir dir;
        OpenFile("A.ICO", 1, FileMode::Output, kNoRecordLength);
        // The status must come back unchanged, and a plain end must not wait for any event.
        EXPECT_EQ(ExitStatusOf([&] { EndProgram(status); }), status);
        EXPECT_FALSE(FileNumberOpen(1));
        EXPECT_FALSE(InGraphicsMode());
        EXPECT_EQ(fake::EventWaits(), 0);
    }
}

}  // namespace
}  // namespace icondeck
