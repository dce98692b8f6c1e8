// The process services: the program's own path, its directory part, and
// the stdout printer's answer when stdout cannot take the text.
#include "process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace icondeck::testing {
namespace {

// Checks the process services against answers obtained another way: the /proc/self/exe link, a
// table of paths and the ICONDECK_VERSION macro. The stdout test borrows descriptor 1 for a single
// call and gives it back before it checks anything.
TEST(Process, ProgramPathIsThisTestProgram) {
    const std::optional<std::string> path = process::ProgramPath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::path(*path), std::filesystem::canonical("/proc/self/exe"));
}

// A program directly under the root and a bare name both give an empty directory.
TEST(Process, DirectoryOfAProgramPath) {
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"/usr/bin/icondeck", "/usr/bin"},
        {"/icondeck", ""},
        {"/a b/c/icondeck-browser", "/a b/c"},
        {"icondeck", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(process::DirectoryOf(c.path), c.directory);
    }
}

TEST(Process, PrintToStdoutFailsWhereStdoutTakesNothing) {
    // Text still buffered from earlier would otherwise be flushed into /dev/full and lost.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    const int status = process::PrintToStdout("icondeck 1.0\n");
    // Restored before the checks, so that a failure message reaches the real stdout.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(process::PrintToStdout(""), 0);
}

TEST(Process, VersionLineNamesTheProgramAndItsVersion) {
    EXPECT_EQ(process::VersionLine(), "icondeck " ICONDECK_VERSION "\n");
}

}  // namespace
}  // namespace icondeck::testing
