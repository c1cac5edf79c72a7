/*
 * Checks that ExecutablePath names an existing regular file by an absolute path, with the test
 * program's name as its stem.
 */
#include "platform/executable_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ExecutablePathTest, NamesThisTestProgramAsAFullPath) {
  const std::filesystem::path exe = Quillmarsh::Platform::ExecutablePath();
  EXPECT_TRUE(exe.is_absolute()) << exe;
  EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe;
  EXPECT_EQ(exe.stem(), "platform_tests") << exe;
}

}  // namespace
