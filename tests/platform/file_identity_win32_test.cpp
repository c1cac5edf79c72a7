/*
 * Tests Windows file identity and folder flushing. IdentifyFile must tell a file rewritten in
 * place from its earlier state even when the size and write time are put back. It must keep the
 * FileIndex for the same file, give a new FileIndex to a file renamed over the name, and return
 * nothing for a missing file. FlushFileSystem must walk nested folders, and for a missing path or
 * a file passed as a folder it must throw a system_error naming it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file_identity.h"
#include "platform/file_system_flush.h"
#include "platform/utf8_path.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::FileIdentity;
using Quillmarsh::Platform::FlushFileSystem;
using Quillmarsh::Platform::IdentifyFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

TEST(FileIdentityWin32Test, TellsOneStateOfAFileFromAnother) {
  TempDir dir;
  WriteFile(dir / "package.zip", "first");
  const std::optional<FileIdentity> first = IdentifyFile(dir / "package.zip");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Size, 5u);
  EXPECT_EQ(IdentifyFile(dir / "package.zip"), first) << "unchanged, the same";

  // Rewritten in place with the same length, and given its old time back.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const fs::file_time_type written = fs::last_write_time(dir / "package.zip");
  WriteFile(dir / "package.zip", "other");
  fs::last_write_time(dir / "package.zip", written);
  const std::optional<FileIdentity> rewritten = IdentifyFile(dir / "package.zip");
  ASSERT_TRUE(rewritten);
  EXPECT_NE(rewritten, first);
  EXPECT_EQ(rewritten->FileIndex, first->FileIndex) << "the same file";

  // Another file put under the name.
  WriteFile(dir / "other.zip", "other");
  // The rename puts another file under the name, so its FileIndex must differ from the first.
  fs::rename(dir / "other.zip", dir / "package.zip");
  const std::optional<FileIdentity> replaced = IdentifyFile(dir / "package.zip");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->FileIndex, first->FileIndex);

  EXPECT_FALSE(IdentifyFile(dir / "missing.zip"));
}

TEST(FileSystemFlushWin32Test, FlushesEveryFileBelowAFolderAndNamesOneItCannotOpen) {
  TempDir dir;
  WriteFile(dir / "tree" / "a.dll", "a");
  WriteFile(dir / "tree" / "deep" / "er" / "b.txt", "b");
  EXPECT_NO_THROW(FlushFileSystem(dir / "tree"));

  for (const fs::path& folder : {dir / "missing", dir / "tree" / "a.dll"}) {
    try {
      FlushFileSystem(folder);
      ADD_FAILURE() << "no error for " << Quillmarsh::Platform::Utf8FromPath(folder);
    } catch (const std::system_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("cannot open folder '" +
                                      Quillmarsh::Platform::Utf8FromPath(folder) + "'"));
    }
  }
}

}  // namespace
