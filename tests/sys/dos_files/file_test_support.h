// Helpers of the file service tests: the error number a call raises, and a
// clean table of open files around every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/dos_files/file_services.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {

// Every name the search yields for a pattern, in the order given.
inline std::vector<std::string> Listing(std::string_view pattern) {
    std::vector<std::string> names;
    for (std::string name = FindFirst(pattern); !name.empty(); name = FindNext()) {
        names.push_back(name);
    }
    return names;
}

class FileTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseFiles({}); }
    TempDir dir_;
};

}  // namespace icondeck::testing
