/*
 * Checks that PathFromUtf8 and Utf8FromPath convert a name with non-ASCII characters both ways: on
 * Windows it becomes the matching wide string, on POSIX the bytes are kept as they are. A file
 * created under the converted name must be listed and reopened under the same text.
 */
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::PathFromUtf8;
using Quillmarsh::Platform::Utf8FromPath;
namespace fs = std::filesystem;

// "Grüße ✓ 日本" in UTF-8.
const std::string kName =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC";

TEST(Utf8PathTest, TextAndPathNameTheSameFile) {
  const fs::path path = PathFromUtf8(kName);
#ifdef _WIN32
  EXPECT_EQ(path.native(), L"Gr\u00fc\u00dfe \u2713 \u65e5\u672c");
#else
  EXPECT_EQ(path.native(), kName) << "the bytes as they are";
#endif
  EXPECT_EQ(Utf8FromPath(path), kName);
  // A joined path converts back with the platform's own separator inside the UTF-8 text.
  EXPECT_EQ(Utf8FromPath(PathFromUtf8("folder") / path),
            "folder" + std::string(1, fs::path::preferred_separator) + kName);

  Quillmarsh::Testing::TempDir dir;
  Quillmarsh::Testing::WriteFile(dir / path, "content");
  // The fresh temporary folder holds only the one file, so its first listed entry is that file.
  const fs::path listed = fs::directory_iterator(dir.path())->path();
  EXPECT_EQ(Utf8FromPath(listed.filename()), kName);
  EXPECT_EQ(Quillmarsh::Testing::ReadFile(PathFromUtf8(Utf8FromPath(listed))), "content");
}

#ifndef _WIN32
TEST(Utf8PathTest, OnPosixAnyBytesPassUnchanged) {
  // Byte 0xFF is not valid UTF-8, yet it passes through both conversions on POSIX.
  const std::string bytes = "not \xFF utf-8";
  EXPECT_EQ(PathFromUtf8(bytes).native(), bytes);
  EXPECT_EQ(Utf8FromPath(fs::path(bytes)), bytes);
}
#endif

}  // namespace
