/*
 * Checks that InputFile's Read fills a caller's buffer and returns the count of bytes read, until
 * it returns zero at end of file, and that it keeps returning zero afterwards.
 */
#include "platform/input_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::InputFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;

TEST(InputFileTest, ReadsTheWholeFileInPiecesThenZero) {
  TempDir folder;
  // 10003 bytes: each Read returns at most 4096, so at least three nonzero reads come before the
  // zero that ends the loop.
  const std::string content = std::string(10000, 'x') + "end";
  WriteFile(folder / "data.bin", content);

  InputFile file(folder / "data.bin");
  std::string read;
  std::byte buffer[4096];
  for (std::size_t n; (n = file.Read(buffer)) != 0;) {
    read.append(reinterpret_cast<const char*>(buffer), n);
  }
  EXPECT_EQ(read, content);
  EXPECT_EQ(file.Read(buffer), 0u);
}

}  // namespace
