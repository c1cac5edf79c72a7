/*
 * Tests the ASCII-only helpers for lowercasing, case-insensitive equality, prefix and suffix
 * checks, and trimming a chosen set of blank bytes. Only the bytes 'A' to 'Z' are folded, so every
 * byte of 0x80 or above passes through unchanged and multi-byte UTF-8 text is left as it is. The
 * comparisons and trims are driven by tables whose rows give the inputs together with every
 * expected result.
 */
#include "shared/text/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {
namespace {

TEST(AsciiTest, ToAsciiLowerMapsOnlyTheAsciiCapitals) {
  // All 256 byte values are walked, including those that are negative where char is signed. Only
  // 'A' to 'Z' gain 32, so 'A' (65) becomes 'a' (97) while '@' (64) and '[' (91) stay.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const char expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
    EXPECT_EQ(ToAsciiLower(c), expected) << byte;
  }
  // UTF-8 capitals (É, İ, Ä°) keep every byte.
  EXPECT_EQ(ToAsciiLower("QUILL.EXE \xC3\x89\xC4\xB0"), "quill.exe \xC3\x89\xC4\xB0");
  EXPECT_EQ(ToAsciiLower(""), "");
}

TEST(AsciiTest, ComparisonsIgnoreTheCaseOfAsciiLettersOnly) {
  const struct {
    std::string_view text;
    std::string_view other;
    bool equal;
    bool starts;
    bool ends;
  } cases[] = {
      {"", "", true, true, true},
      {"QuillmarshUpdater.exe", "quillmarshupdater.EXE", true, true, true},
      {"Game.DLL", ".dll", false, false, true},
      {"Skins\\BRINDLECOVE\\a.png", "skins\\brindlecove\\", false, true, false},
      {"Skins\\Brindlecove", "skins\\brindlecove\\", false, false, false},
      {"abc", "abd", false, false, false},
      {"ab", "abc", false, false, false},
      {"\xC3\x89", "\xC3\xA9", false, false, false},  // É and é differ here
      {"@[`{", "`{@[", false, false, false},          // neighbours of A-Z and a-z
      {"Content-Type", "content-type", true, true, true},
  };
  // Equality is checked in both argument orders. text serves as the haystack for the prefix and
  // suffix checks, so "ab" against "abc" fails all three because other is longer.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.other));
    // The row "@[`{" against "`{@[" pairs bytes that differ by exactly 32 ('@' and '`', '[' and
    // '{'), so folding outside A to Z would wrongly make them equal.
    EXPECT_EQ(EqualsAsciiIgnoreCase(c.text, c.other), c.equal);
    EXPECT_EQ(EqualsAsciiIgnoreCase(c.other, c.text), c.equal);
    EXPECT_EQ(StartsWithAsciiIgnoreCase(c.text, c.other), c.starts);
    EXPECT_EQ(EndsWithAsciiIgnoreCase(c.text, c.other), c.ends);
  }
}

// Each row gives the text, the set of blanks, and the expected result of trimming the start, the
// end and both ends. In every row the blank flag is true exactly when trimming both ends leaves
// nothing.
TEST(AsciiTest, TrimsTheGivenBlanks) {
  const struct {
    std::string_view text;
    std::string_view blanks;
    std::string_view start;
    std::string_view end;
    std::string_view both;
    bool blank;
  } cases[] = {
      {"", AsciiSpaces, "", "", "", true},
      {" \t\n\v\f\r", AsciiSpaces, "", "", "", true},
      {" \t a b \r\n", AsciiSpaces, "a b \r\n", " \t a b", "a b", false},
      {"x", AsciiSpaces, "x", "x", "x", false},
      // Not ASCII blanks: NUL, NEL's bytes, a no-break space's bytes.
      {std::string_view("\0x\0", 3), AsciiSpaces, std::string_view("\0x\0", 3),
       std::string_view("\0x\0", 3), std::string_view("\0x\0", 3), false},
      {"\xC2\x85x\xC2\xA0", AsciiSpaces, "\xC2\x85x\xC2\xA0", "\xC2\x85x\xC2\xA0",
       "\xC2\x85x\xC2\xA0", false},
      // A narrower set keeps what it does not name.
      {"\t v \r\n", " \t", "v \r\n", "\t v \r\n", "v \r\n", false},
      {"\r\n", " \t", "\r\n", "\r\n", "\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(TrimAsciiStart(c.text, c.blanks), c.start);
    EXPECT_EQ(TrimAsciiEnd(c.text, c.blanks), c.end);
    EXPECT_EQ(TrimAscii(c.text, c.blanks), c.both);
    EXPECT_EQ(IsAsciiBlank(c.text, c.blanks), c.blank);
  }
  // With no set given, "\v x \f" loses its vertical tab, form feed and spaces, leaving "x".
  EXPECT_EQ(TrimAscii("\v x \f"), "x") << "the default set is isspace's in the C locale";
}

}  // namespace
}  // namespace Quillmarsh::Shared::Text
