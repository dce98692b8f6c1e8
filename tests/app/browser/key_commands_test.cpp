#include "app/browser/key_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/browser/cell_record_file.h"
#include "platform/fake/fake_platform.h"
#include "sys/display_mode.h"
#include "sys/file_services.h"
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

}  // namespace
}  // namespace icondeck
