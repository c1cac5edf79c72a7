#include "shared/text/utf16_length.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace Quillmarsh::Shared::Text {
namespace {

TEST(Utf16LengthTest, CountsCodeUnits) {
  struct Case {
    std::string_view utf8;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},          // "été": two-byte characters count one
      {"\xE2\x82\xAC", 1},               // U+20AC, three bytes
      {"\xEF\xBF\xBF", 1},               // U+FFFF, last of the Basic Multilingual Plane
      {"\xF0\x90\x80\x80", 2},           // U+10000, first beyond it
      {"a\xF0\x9F\x98\x80z", 4},         // U+1F600 between two letters
      {"\xF4\x8F\xBF\xBF", 2},           // U+10FFFF
      {"\xFF", 1},                       // never valid in UTF-8
      {"\x80\x80", 2},                   // stray continuation bytes
      {"\xF0\x9F\x98", 3},               // truncated four-byte sequence: each byte stands alone
      {"\xED\xA0\x80", 3},               // an encoded surrogate is ill-formed
      {"\xC0\xAF", 2},                   // overlong "/"
      {std::string_view("a\0b", 3), 3},  // NUL is a character like any other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Length(c.utf8), c.expected) << "input of " << c.utf8.size() << " bytes";
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Text
