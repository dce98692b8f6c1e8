#include "app/browser/key_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/browser/cell_record_file.h"
#include "platform/fake/fake_platform.h"
#include "sys/display_mode.h"
#include "sys/dos_files/file_services.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using testing::TempDir;

// ESC ends the program with status 0 and no record file in the directory,
// also when another process removed the record file first: there is then
// nothing to delete, which is no error.
TEST(EscCommand, EndsWithZeroWhetherOrNotTheRecordFileIsStillThere) {
    const struct {
        const char* what;
        bool removed_by_another_process;
    } cases[] = {
        {"record file in place", false},
        {"record file removed by another process", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        fake::Reset();
        SetGraphicsMode();
        CellRecordFile::Create();
        if (c.removed_by_another_process) {
            ASSERT_EQ(::unlink(std::string(CellRecordFile::kName).c_str()), 0);
        }
        fake::ScriptKey(27, 1);
        std::string last_key;
        int status = -1;
        try {
            KeyLoop(last_key, ShownPage{});
            ADD_FAILURE() << "ESC returned to the browse loop";
        } catch (const fake::ProcessEnded& ended) {
            status = ended.status;
        } catch (const RunTimeError& error) {
            ADD_FAILURE() << "ESC raised " << error.what();
            CloseFiles({});
        }
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(dir.Exists(CellRecordFile::kName));
        EXPECT_FALSE(fake::WindowOpen());
        EXPECT_FALSE(InGraphicsMode());
        SetTextMode();
    }
}

// The command each key gives on a full page and at the end of a listing, on
// the first page and on a later one, and what it leaves of the record file.
// A key that ends the program ends it without the ESC scripted after the
// others; F1 shows the keys and stays.
TEST(KeyLoop, EachKeyGivesItsCommandOrStays) {
    enum class RecordFile { Emptied, Deleted, Closed, Kept };
    const struct {
        const char* what;
        std::uint8_t character, scan;
        bool first_page, end_of_list;
        std::optional<KeyCommand> command;  // none: the loop stays, ESC ends it
        RecordFile record_file;
        bool quits = false;  // the key itself ends the program, as ESC does
    } cases[] = {
        {"PAGE DOWN on a full page", 0, 81, true, false, KeyCommand::NextPage, RecordFile::Emptied},
        {"PAGE DOWN at the end", 0, 81, false, true, KeyCommand::Restart, RecordFile::Deleted},
        {"X on a full page", 'X', 45, true, false, KeyCommand::NextPage, RecordFile::Emptied},
        {"x at the end", 'x', 45, true, true, KeyCommand::BaxListing, RecordFile::Closed},
        {"PAGE UP on a later page", 0, 73, false, false, KeyCommand::PreviousPage,
         RecordFile::Emptied},
        {"PAGE UP at the end of a later page", 0, 73, false, true, KeyCommand::PreviousPage,
         RecordFile::Emptied},
        {"PAGE UP on the first page", 0, 73, true, false, std::nullopt, RecordFile::Kept},
        {"PAGE UP at the end of the first page", 0, 73, true, true, std::nullopt, RecordFile::Kept},
        {"another extended key", 0, 72, false, false, std::nullopt, RecordFile::Kept},
        {"another character", 'z', 44, false, false, std::nullopt, RecordFile::Kept},
        {"another function key", 0, 60, false, false, std::nullopt, RecordFile::Kept},
        {"HOME on a later page", 0, 71, false, false, KeyCommand::FirstPage, RecordFile::Emptied},
        {"HOME at the end of a later page", 0, 71, false, true, KeyCommand::FirstPage,
         RecordFile::Emptied},
        {"HOME on the first page", 0, 71, true, false, std::nullopt, RecordFile::Kept},
        {"END on a full page", 0, 79, true, false, KeyCommand::LastPage, RecordFile::Emptied},
        {"END at the end", 0, 79, false, true, std::nullopt, RecordFile::Kept},
        {"CTRL+G", 7, 34, false, false, KeyCommand::AskPage, RecordFile::Closed},
        {"F1", 0, 59, false, false, std::nullopt, RecordFile::Kept},
        {"Q", 'Q', 16, false, false, std::nullopt, RecordFile::Kept, true},
        {"q at the end", 'q', 16, false, true, std::nullopt, RecordFile::Kept, true},
        {"CTRL+Q", 17, 16, true, false, std::nullopt, RecordFile::Kept, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        fake::Reset();
        SetGraphicsMode();
        CellRecordFile::Create();
        CellRecordFile::Append(CellRecord{});
        fake::ScriptKey(c.character, c.scan);
        if (!c.quits) fake::ScriptKey(27, 1);
        ShownPage page;
        page.first = c.first_page;
        page.end_of_list = c.end_of_list;
        std::string last_key;
        std::optional<KeyCommand> command;
        bool ended = false;
        try {
            command = KeyLoop(last_key, page);
        } catch (const fake::ProcessEnded& e) {
            ended = e.status == 0;
        }
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(ended, !c.command.has_value());
        if (c.quits) {
            EXPECT_TRUE(fake::ScriptDone()) << "the key did not end the program";
        }
        // Only F1 shows a message window: the keys.
        const bool f1 = c.character == 0 && c.scan == 59;
        EXPECT_EQ(fake::Messages().size(), f1 ? 1u : 0u);
        switch (c.record_file) {
            case RecordFile::Emptied:
                EXPECT_EQ(CellRecordFile::Count(), 0);
                break;
            case RecordFile::Deleted:
                EXPECT_FALSE(dir.Exists(CellRecordFile::kName));
                break;
            case RecordFile::Closed:
                // Still open after CTRL+G, which leaves nothing yet.
                if (c.command == KeyCommand::AskPage) CloseFiles({});
                EXPECT_TRUE(dir.Exists(CellRecordFile::kName));
                EXPECT_EQ(dir.Read(CellRecordFile::kName).size(), CellRecord::kBytes);
                break;
            case RecordFile::Kept:
                // The loop stayed until ESC, which removes the record file.
                EXPECT_FALSE(dir.Exists(CellRecordFile::kName));
                break;
        }
        CloseFiles({});
        SetTextMode();
    }
}

}  // namespace
}  // namespace icondeck
