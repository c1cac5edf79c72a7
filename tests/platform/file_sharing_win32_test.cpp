/*
 * Checks on Windows the sharing each file type opens with: an OutputFile admits no other opener,
 * an InputFile admits readers but no writer, and AppendToFile writes while another handle holds
 * the log open. It also checks OutputFile's buffering through the file size, the wording of open
 * errors, and paths beyond MAX_PATH. OpenError turns a construction inside a lambda into the error
 * code it throws. The object is destroyed, and its file closed, before the lambda returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "platform/append_file.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/win32_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

using testing::HasSubstr;
using Testing::ReadFile;
using testing::StartsWith;
using Testing::TempDir;
using Testing::WriteFile;
namespace fs = std::filesystem;

// A byte view of the text, not a copy, so the string must outlive the span.
std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Returns an empty code when open returns normally, so a success compares equal to
// std::error_code().
std::error_code OpenError(const auto& open) {
  try {
    open();
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

TEST(FileSharingWin32Test, APackageBeingWrittenCannotBeOpenedByAnyoneElse) {
  TempDir dir;
  const auto path = dir / "package.zip";
  OutputFile writing(path);
  EXPECT_EQ(OpenError([&] { InputFile reader(path); }), std::errc::permission_denied);
  EXPECT_EQ(OpenError([&] { OutputFile writer(path); }), std::errc::permission_denied);
  writing.Close();
  EXPECT_EQ(OpenError([&] { InputFile reader(path); }), std::error_code());
}

// The buffer's behaviour as the portable suite checks it, seen here through
// the file's size: a file opened without sharing cannot be read meanwhile.
TEST(FileSharingWin32Test, SmallWritesWaitInTheBufferUntilClose) {
  TempDir dir;
  const auto path = dir / "out.bin";
  WriteFile(path, std::string(10000, 'x'));
  OutputFile file(path);
  EXPECT_EQ(fs::file_size(path), 0u) << "an existing file is emptied on open";
  file.Write(Bytes("abcdef"));
  // Six bytes fit in the buffer, so nothing reaches the file yet.
  EXPECT_EQ(fs::file_size(path), 0u);
  // One byte past the buffer. The six buffered bytes go first, then the piece, giving 6 +
  // kBufferSize + 1 bytes on disk.
  const std::string large(OutputFile::kBufferSize + 1, 'L');
  file.Write(Bytes(large));
  EXPECT_EQ(fs::file_size(path), 6 + large.size()) << "a large piece goes straight through";
  file.Write(Bytes("tail"));
  file.Close();
  EXPECT_EQ(ReadFile(path), "abcdef" + large + "tail");
  // A second Close does nothing, but a Write after it throws.
  EXPECT_NO_THROW(file.Close());
  EXPECT_THROW(file.Write(Bytes("late")), std::system_error);
  { OutputFile(path).Write(Bytes("kept")); }
  EXPECT_EQ(ReadFile(path), "kept") << "the destructor writes out the buffer";
}

TEST(FileSharingWin32Test, AFileBeingReadLetsReadersInButNoWriter) {
  TempDir dir;
  const auto path = dir / "package.zip";
  WriteFile(path, "content");
  InputFile reading(path);
  EXPECT_EQ(OpenError([&] { InputFile second(path); }), std::error_code());
  EXPECT_EQ(OpenError([&] { OutputFile writer(path); }), std::errc::permission_denied);
}

TEST(FileSharingWin32Test, TheLogTakesAppendsWhileAnotherRunHoldsItOpen) {
  TempDir dir;
  const auto path = dir / "updater.log";
  AppendToFile(path, "first\r\n");
  // Opened as another run's log handle would be, with read and write sharing. AppendToFile still
  // opens and writes, so its own open has to share writing.
  const HANDLE other =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  AppendToFile(path, "second\r\n");
  CloseHandle(other);
  EXPECT_EQ(ReadFile(path), "first\r\nsecond\r\n");
}

TEST(FileSharingWin32Test, ErrorsNameTheFileAndCarryTheSystemsWords) {
  TempDir dir;
  // The parent folder is missing, so even the two openers that create files fail with
  // no_such_file_or_directory.
  const auto missing = dir / "missing" / "package.zip";
  const struct {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"input", [&] { InputFile file(missing); }},
      {"output", [&] { OutputFile file(missing); }},
      {"append", [&] { AppendToFile(missing, "line"); }},
  };
  for (const auto& c : cases) {
    try {
      c.open();
      ADD_FAILURE() << c.what << " opened";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << c.what;
      EXPECT_THAT(e.what(), StartsWith("cannot open file '" + missing.string() + "': ")) << c.what;
      // Longer than the prefix, so some text follows the colon.
      EXPECT_GT(std::string(e.what()).size(),
                ("cannot open file '" + missing.string() + "': ").size())
          << c.what << ": the system's own message follows";
    }
  }
}

TEST(FileSharingWin32Test, PathsLongerThanTheClassicLimitWork) {
  TempDir dir;
  // Each level is made under the long-path prefix: the classic calls stop
  // at the limit.
  fs::path folder = dir.path();
  // Example: from a 100-character temp path, levels of 41 characters give 141, 182, 223, 264 and
  // then 305, so five levels are made.
  while (folder.wstring().size() < 300) {
    folder /= std::string(40, 'd');
    ASSERT_TRUE(CreateDirectoryW(Win32::FilePath(folder).c_str(), nullptr)) << GetLastError();
  }
  const fs::path file = folder / "package.zip";
  ASSERT_GT(file.wstring().size(), static_cast<std::size_t>(MAX_PATH));

  OutputFile out(file);
  out.Write(Bytes("long path"));
  out.Close();
  AppendToFile(file, " and more");
  InputFile in(file);
  char buffer[64];
  // One Read is expected to return all 18 bytes, which the 64-byte buffer holds.
  const std::size_t n = in.Read(std::as_writable_bytes(std::span(buffer)));
  EXPECT_EQ(std::string(buffer, n), "long path and more");
}

}  // namespace
}  // namespace Quillmarsh::Platform
