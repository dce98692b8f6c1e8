#include "app/tools/taken_names.h"

#include <gtest/gtest.h>

#include <string>

namespace icondeck::subcommand {
namespace {

// A batch's names: each is taken in its own directory only, case counts
// (the caller gives upper-case names), and the set stays exact as it grows
// far past its first table.
TEST(TakenNames, ANameIsTakenInItsDirectoryOnlyAndStaysTakenAsTheSetGrows) {
    TakenNames taken;
    const FileIdentity out{1, 10};
    const FileIdentity other{1, 11};
    const FileIdentity other_device{2, 10};
    EXPECT_FALSE(taken.Contains(out, "ADD.BAX"));
    taken.Insert(out, "ADD.BAX");
    taken.Insert(out, "ADD.BAX");
    EXPECT_TRUE(taken.Contains(out, "ADD.BAX"));
    EXPECT_FALSE(taken.Contains(other, "ADD.BAX"));
    EXPECT_FALSE(taken.Contains(other_device, "ADD.BAX"));
    EXPECT_FALSE(taken.Contains(out, "add.bax"));
    EXPECT_FALSE(taken.Contains(out, "ADD.BA"));
    EXPECT_FALSE(taken.Contains(out, ""));

    constexpr int kNames = 50'000;
    for (int i = 0; i < kNames; ++i) {
        taken.Insert(i % 2 == 0 ? out : other, "I" + std::to_string(i) + ".BAX");
    }
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "I" + std::to_string(i) + ".BAX";
        ASSERT_EQ(taken.Contains(out, name), i % 2 == 0);
        ASSERT_EQ(taken.Contains(other, name), i % 2 == 1);
        ASSERT_FALSE(taken.Contains(other_device, name));
    }
    EXPECT_TRUE(taken.Contains(out, "ADD.BAX"));
    EXPECT_FALSE(taken.Contains(out, "I50000.BAX"));
}

}  // namespace
}  // namespace icondeck::subcommand
