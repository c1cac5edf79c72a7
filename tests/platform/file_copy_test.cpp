/*
 * Tests CopyFile. A new destination gets the source's data, while copying over an existing file
 * rewrites its content but keeps its permission bits. Each failure must throw a system_error with
 * the expected code, name the offending path in quotes, and leave every file as it was.
 */
#include "platform/file_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::CopyFile;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

TEST(CopyFileTest, CreatesOrRewritesTheDestination) {
  TempDir dir;
  // An uneven size of 3 MiB plus 17 bytes, so a copy that dropped or padded a final partial chunk
  // would show up.
  const std::string large(3 * 1024 * 1024 + 17, 'q');
  WriteFile(dir / "large", large);
  fs::permissions(dir / "large", fs::perms::owner_all | fs::perms::group_read);
  WriteFile(dir / "short", "new");
  WriteFile(dir / "existing", "a much longer old content");
  fs::permissions(dir / "existing", fs::perms::owner_read | fs::perms::owner_write);

  CopyFile(dir / "large", dir / "copy");
  CopyFile(dir / "short", dir / "existing");

  EXPECT_EQ(ReadFile(dir / "copy"), large);
  // Only the execute bit is checked: it must carry from the source's owner_all to the new file.
  EXPECT_EQ(fs::status(dir / "copy").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(ReadFile(dir / "existing"), "new");
  EXPECT_EQ(fs::status(dir / "existing").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CopyFileTest, CopiesAcrossFileSystems) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  // /dev/shm is usually a separate memory file system, so the data has to be copied across.
  const fs::path shm = fs::path("/dev/shm") / ("quill-copy-" + dir.path().filename().string());
  WriteFile(shm, std::string(600000, 'z'));
  CopyFile(shm, dir / "copy");
  fs::remove(shm);
  EXPECT_EQ(ReadFile(dir / "copy"), std::string(600000, 'z'));
}

TEST(CopyFileTest, ErrorsNameTheFileAndKeepTheData) {
  TempDir dir;
  WriteFile(dir / "file", "content");
  fs::create_hard_link(dir / "file", dir / "link");
  fs::create_directory(dir / "folder");

  struct Case {
    fs::path source;
    fs::path destination;
    std::errc expected;
    fs::path named;
  };
  const Case cases[] = {
      {dir / "missing", dir / "out", std::errc::no_such_file_or_directory, dir / "missing"},
      {dir / "folder", dir / "out", std::errc::is_a_directory, dir / "folder"},
      {dir / "file", dir / "folder", std::errc::is_a_directory, dir / "folder"},
      {dir / "file", dir / "no" / "out", std::errc::no_such_file_or_directory, dir / "no" / "out"},
      {dir / "file", dir / "file", std::errc::invalid_argument, dir / "file"},
      {dir / "file", dir / "link", std::errc::invalid_argument, dir / "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.destination.string());
    try {
      CopyFile(c.source, c.destination);
      ADD_FAILURE() << "copied";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.expected);
      EXPECT_THAT(e.what(), HasSubstr("'" + c.named.string() + "'"));
    }
  }
  EXPECT_EQ(ReadFile(dir / "file"), "content");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
