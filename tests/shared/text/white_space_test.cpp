/*
 * Tests the Unicode white-space helpers: IsWhiteSpace on single code points, and TrimWhiteSpace
 * and IsBlank on UTF-8 text. Only a well-formed UTF-8 sequence that decodes to a white-space code
 * point counts. A raw byte such as 0x85 or 0xA0, an overlong form, an encoded surrogate, or
 * anything beyond U+10FFFF stays in place even where its value matches white space.
 */
#include "shared/text/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace Quillmarsh::Shared::Text {
namespace {

TEST(WhiteSpaceTest, IsWhiteSpaceMatchesTheUnicodeProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The unary + turns char32_t into an integer, so std::hex prints the code point as a number.
  for (const char32_t c : white) EXPECT_TRUE(IsWhiteSpace(c)) << std::hex << +c;

  // Neighbours of every range, and look-alikes that are not white space.
  const char32_t other[] = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,    0x9F,   0xA1,
                            0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A,  0x202E, 0x2030,
                            0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
  // Each value sits one step outside a listed range, for example 0x1F before 0x20 and 0x2060 after
  // 0x205F. U+200B and U+FEFF look blank but are not white space.
  for (const char32_t c : other) EXPECT_FALSE(IsWhiteSpace(c)) << std::hex << +c;
}

TEST(WhiteSpaceTest, TrimWhiteSpace) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\u3000a\u3000", "a"},
      {"\u0085a\u0085", "a"},
      {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F a \u3000\u0085", "a"},
      {"\u3000\u0085 \u00A0", ""},
      {"\u200Ba\u200B", "\u200Ba\u200B"},
      {"\uFEFFa", "\uFEFFa"},
      {" \xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
      {std::string(" a\0b ", 5), std::string("a\0b", 3)},
      {std::string("\0 ", 2), std::string("\0", 1)},
      // Bytes that are not UTF-8 are no white space, even where their value
      // is that of a white-space code point.
      {"\x85"
       "a\x85",
       "\x85"
       "a\x85"},
      {"\xA0 a \xA0", "\xA0 a \xA0"},
      {"\xC2", "\xC2"},
      {" \xE3\x80", "\xE3\x80"},
      {"\xE3\x80 ", "\xE3\x80"},
      {"\xC0\xA0"
       "a\xC0\xA0",
       "\xC0\xA0"
       "a\xC0\xA0"},  // overlong U+0020
      {"\xE0\x82\x85"
       "a",
       "\xE0\x82\x85"
       "a"},                                      // overlong U+0085
      {"\xED\xA0\x80 ", "\xED\xA0\x80"},          // surrogate
      {" \xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {"\xFF\xFE", "\xFF\xFE"},
      {"a\x80\xE3\x80\x80", "a\x80"},
      {"\xE3\x80\x80\x80", "\x80"},
      {"\xE3\xC2\x85", "\xE3"},
      {"\x80\x80\x80\x80\x80 ", "\x80\x80\x80\x80\x80"},
  };
  // Decoding works at each end: in "a\x80\xE3\x80\x80" the last three bytes form U+3000 and are
  // trimmed, leaving the stray 0x80. In "\xE3\xC2\x85" the pair C2 85 is U+0085 and is trimmed,
  // leaving the lone 0xE3.
  for (const auto& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

TEST(WhiteSpaceTest, IsBlank) {
  const struct {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\r\n", true},
      {"\u3000\u0085\u00A0", true},
      {"a", false},
      {" a ", false},
      {"\x85", false},
      {"\xC2\xA0\xA0", false},
      {"\u200B", false},
      {std::string("\0", 1), false},
  };
  // "\xC2\xA0\xA0" is not blank because the second 0xA0 is a lone byte rather than a no-break
  // space, and NUL is not white space.
  for (const auto& c : cases) {
    EXPECT_EQ(IsBlank(c.text), c.blank) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Text
