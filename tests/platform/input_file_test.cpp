#include "platform/input_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::InputFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;

TEST(InputFileTest, ReadsTheWholeFileInPiecesThenZero) {
  TempDir folder;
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

TEST(InputFileTest, ErrorsNameTheFileAndTheSystemsReason) {
  TempDir folder;
  const auto missing = folder / "missing.zip";
  try {
    InputFile file(missing);
    FAIL() << "opened a missing file";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_THAT(e.what(), HasSubstr("'" + missing.string() + "'"));
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
  }

  // A folder opens for reading but fails on the first read.
  InputFile folderAsFile(folder.path());
  std::byte buffer[16];
  try {
    folderAsFile.Read(buffer);
    FAIL() << "read a folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
    EXPECT_THAT(e.what(), HasSubstr(folder.path().string()));
  }
}

}  // namespace
