/*
 * Checks that OutputFile reports failures as std::system_error whose message quotes the path and
 * adds the system's text. It covers an open into a folder that does not exist and a write that
 * fails on /dev/full. It also checks that a Close that failed still leaves the file closed, so a
 * second Close does not throw.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <span>
#include <string>
#include <system_error>

#include "platform/output_file.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

using Testing::TempDir;

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(OutputFileTest, ErrorsNameTheFile) {
  TempDir dir;
  try {
    OutputFile file(dir / "missing" / "out.bin");
    ADD_FAILURE() << "opened";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open file '" + (dir / "missing" / "out.bin").string() +
                                         "': No such file or directory");
  }
  // /dev/full accepts an open but fails every write with no space left; hosts without it skip the
  // rest.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  OutputFile full("/dev/full");
  // These few bytes wait in the buffer, so the device's error first shows when Close writes them
  // out.
  full.Write(Bytes("buffered"));
  try {
    full.Close();
    ADD_FAILURE() << "closed without error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write file '/dev/full': No space left on device");
  }
  EXPECT_NO_THROW(full.Close()) << "closed once, even after the error";
}

}  // namespace
}  // namespace Quillmarsh::Platform
