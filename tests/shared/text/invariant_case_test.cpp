#include "shared/text/invariant_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {
namespace {

TEST(ToLowerInvariantTest, MapsEachCharacterByItsSimpleLowerCase) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"ABCDEF0123456789abcdef", "abcdef0123456789abcdef"},
      {"@[`{", "@[`{"},  // the neighbours of the ASCII letters
      // Latin-1 Supplement: À..Þ less ×; ß and ÿ have no lower case of their own.
      {"\xC3\x80\xC3\x96\xC3\x97\xC3\x98\xC3\x9E\xC3\x9F\xC3\xBF",
       "\xC3\xA0\xC3\xB6\xC3\x97\xC3\xB8\xC3\xBE\xC3\x9F\xC3\xBF"},
      // Latin Extended-A: pairs (Ā ā, Ł ł, Ž ž), Ÿ to ÿ; İ keeps its dot and
      // stays; ı stays.
      {"\xC4\x80\xC4\x81\xC5\x81\xC5\xBD\xC5\xB8\xC4\xB0\xC4\xB1",
       "\xC4\x81\xC4\x81\xC5\x82\xC5\xBE\xC3\xBF\xC4\xB0\xC4\xB1"},
      // Greek: Α..Ω, Ά, Ώ; Σ becomes σ wherever it stands (no final form).
      {"\xCE\x91\xCE\xA9\xCE\x86\xCE\x8F\xCE\xA3", "\xCE\xB1\xCF\x89\xCE\xAC\xCF\x8E\xCF\x83"},
      // Cyrillic: Ѐ..Џ, А..Я, Ѡ pairs, Ӏ.
      {"\xD0\x80\xD0\x8F\xD0\x90\xD0\xAF\xD1\xA0\xD3\x80",
       "\xD1\x90\xD1\x9F\xD0\xB0\xD1\x8F\xD1\xA1\xD3\x8F"},
      // Beyond: Kelvin sign to k, Ohm sign to ω, full-width Ａ, Deseret 𐐀.
      {"\xE2\x84\xAA\xE2\x84\xA6\xEF\xBC\xA1\xF0\x90\x90\x80",
       "k\xCF\x89\xEF\xBD\x81\xF0\x90\x90\xA8"},
      // Ill-formed bytes are kept, the characters around them lowered.
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(ToLowerInvariant(c.input), c.expected);
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Text
