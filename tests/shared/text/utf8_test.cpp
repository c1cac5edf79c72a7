#include "shared/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string Replacements(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(ToValidUtf8Test, ReplacesEachMaximalSubpartWithOneReplacementCharacter) {
  struct Case {
    std::string_view input;
    std::string expected;
  };
  const Case cases[] = {
      // Unicode's own examples of the practice (chapter 3, U+FFFD substitution).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + Replacements(3) + "b" + Replacements(1) + "c" + Replacements(2) + "d"},
      // Non-shortest forms.
      {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", Replacements(8) + "A"},
      // Surrogates.
      {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", Replacements(8) + "A"},
      // Other ill-formed sequences: beyond U+10FFFF, a byte never used, stray
      // continuation bytes.
      {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", Replacements(5) + "A" + Replacements(2) + "B"},
      // Truncated sequences.
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", Replacements(4) + "A"},
      // Well-formed text stays as it is, the boundaries of each length included.
      {"", ""},
      {std::string_view("a\0b", 3), std::string("a\0b", 3)},
      {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      // A lone byte of a character cut off at the end of a text.
      {"last read: '\xC2", "last read: '" + Replacements(1)},
      {"last read: '\xE2\x80", "last read: '" + Replacements(1)},
      {"\xF5\x80", Replacements(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(ToValidUtf8(c.input), c.expected);
  }
}

TEST(AppendUtf8Test, EncodesScalarValuesAndReplacesTheRest) {
  struct Case {
    char32_t c;
    std::string_view expected;
  };
  const Case cases[] = {
      {U'\0', std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, kFffd},
      {0xDFFF, kFffd},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, kFffd},
      {0xFFFFFFFF, kFffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::string out = "x";
    AppendUtf8(out, c.c);
    EXPECT_EQ(out, "x" + std::string(c.expected));
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Text
