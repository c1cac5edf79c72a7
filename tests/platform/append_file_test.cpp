/*
 * Tests AppendToFile. It must create a missing file, add bytes after existing content without
 * translating line ends, and add nothing for an empty string. When several threads append to one
 * file, each call's bytes must stay together, and a folder in the way must raise a system_error
 * that names the path.
 */
#include "platform/append_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace {

using Quillmarsh::Platform::AppendToFile;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;

TEST(AppendFileTest, CreatesAMissingFileThenAppendsAfterWhatIsThere) {
  TempDir folder;
  AppendToFile(folder / "new.log", "one\r\n");
  EXPECT_EQ(ReadFile(folder / "new.log"), "one\r\n");

  WriteFile(folder / "old.log", "kept\n");
  AppendToFile(folder / "old.log", "two\r\n");
  // An empty append must neither throw nor add a byte; the final comparison would show any stray
  // one.
  AppendToFile(folder / "old.log", "");
  AppendToFile(folder / "old.log", "three\r\n");
  EXPECT_EQ(ReadFile(folder / "old.log"), "kept\ntwo\r\nthree\r\n");
}

TEST(AppendFileTest, ConcurrentAppendersKeepEveryLineWhole) {
  if (Quillmarsh::Testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine moves to the end and writes in two steps for an append-only handle, "
                    "so concurrent appends can overwrite each other there; Windows appends "
                    "atomically";
  }
  TempDir folder;
  const auto file = folder / "shared.log";
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Each writer repeats its own letter, so a torn or overlapping write shows up as a line that
      // mixes letters; 100 letters plus CR LF make 102 bytes.
      const std::string line = std::string(100, static_cast<char>('a' + w)) + "\r\n";
      for (int i = 0; i < kLines; ++i) AppendToFile(file, line);
    });
  }
  for (auto& writer : writers) writer.join();

  const std::string content = ReadFile(file);
  // 4 writers times 200 lines times 102 bytes is 81,600 bytes; a shorter file means some appends
  // overwrote others.
  ASSERT_EQ(content.size(), static_cast<std::size_t>(kWriters * kLines * 102));
  for (std::size_t at = 0; at < content.size(); at += 102) {
    const std::string line = content.substr(at, 102);
    EXPECT_EQ(line, std::string(100, line[0]) + "\r\n") << "at byte " << at;
  }
}

TEST(AppendFileTest, AFolderInTheWayIsAnErrorNamingTheFile) {
  TempDir folder;
  std::filesystem::create_directory(folder / "blocked");
  try {
    AppendToFile(folder / "blocked", "line\r\n");
    FAIL() << "appending to a folder succeeded";
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("blocked"));
  }
}

}  // namespace
