/*
 * Checks that FlushFileSystem accepts an existing folder, and that for a missing path or a regular
 * file it throws a system_error whose whole message is the quoted path followed by the system's
 * text. The folder has a fixed name under the temporary directory and is removed at the end.
 */
#include "platform/file_system_flush.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

TEST(FlushFileSystem, FlushesAFolderAndNamesOneItCannotOpen) {
  const fs::path folder = fs::temp_directory_path() / "file_system_flush_test";
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the file is written before the
  // flush.
  std::ofstream(folder / "file.bin") << "written";
  EXPECT_NO_THROW(FlushFileSystem(folder));

  const struct {
    fs::path path;
    std::string message;
  } failures[] = {
      {folder / "missing",
       "cannot open folder '" + (folder / "missing").string() + "': No such file or directory"},
      {folder / "file.bin",
       "cannot open folder '" + (folder / "file.bin").string() + "': Not a directory"},
  };
  for (const auto& failure : failures) {
    try {
      FlushFileSystem(failure.path);
      ADD_FAILURE() << "no error for " << failure.path;
    } catch (const std::system_error& e) {
      EXPECT_EQ(std::string(e.what()), failure.message);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace Quillmarsh::Platform
