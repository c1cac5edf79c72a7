/*
 * Checks OutputFile's buffering. Opening empties an existing file, and small writes stay in
 * memory. A write larger than kBufferSize first sends what is buffered and then goes to the file
 * at once. Close writes the rest and may be repeated, a Write after Close throws, and the
 * destructor also writes out what was buffered.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

using Testing::ReadFile;
using Testing::TempDir;
using Testing::WriteFile;

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(OutputFileTest, SmallWritesWaitInTheBufferUntilClose) {
  TempDir dir;
  const auto path = dir / "out.bin";
  WriteFile(path, std::string(10000, 'x'));

  OutputFile file(path);
  EXPECT_EQ(ReadFile(path), "") << "an existing file is emptied on open";
  file.Write(Bytes("abc"));
  file.Write(Bytes("def"));
  EXPECT_EQ(ReadFile(path), "");
  // One byte more than the buffer holds, so it cannot wait there; the 6 buffered bytes must reach
  // the file ahead of it, giving "abcdef" then large.
  const std::string large(OutputFile::kBufferSize + 1, 'L');
  file.Write(Bytes(large));
  EXPECT_EQ(ReadFile(path), "abcdef" + large) << "a large piece goes straight through";
  file.Write(Bytes("tail"));
  file.Close();
  EXPECT_EQ(ReadFile(path), "abcdef" + large + "tail");
  // A second Close after a successful one does nothing rather than throw.
  EXPECT_NO_THROW(file.Close());
  EXPECT_THROW(file.Write(Bytes("late")), std::system_error);
}

// The temporary is destroyed at the end of its block without any Close, so only its destructor can
// put the four bytes on disk.
TEST(OutputFileTest, DestructorKeepsWhatWasWritten) {
  TempDir dir;
  const auto path = dir / "out.bin";
  { OutputFile(path).Write(Bytes("kept")); }
  EXPECT_EQ(ReadFile(path), "kept");
}

}  // namespace
}  // namespace Quillmarsh::Platform
