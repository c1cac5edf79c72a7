/*
 * Checks Passes case by case for both rule kinds. A required rule fails on an absent value or on
 * text made only of ASCII or Unicode whitespace, but accepts NUL, ill-formed bytes, a zero width
 * space and any integer. A length rule passes on an absent value and otherwise counts UTF-16 code
 * units, with each ill-formed byte counting as one unit. Applied to an integer, a length rule
 * throws std::invalid_argument.
 */
#include "shared/records/api/validation_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace Quillmarsh::Shared::Api::Requests {
namespace {

// A required rule ignores Minimum and Maximum, so both are left at 0.
constexpr ValidationRule kRequired{RuleKind::Required, 0, 0, "x is required"};
constexpr ValidationRule kLength3To5{RuleKind::Length, 3, 5, "x must be between 3 and 5"};
constexpr ValidationRule kAtMost2{RuleKind::Length, 0, 2, "x must not exceed 2"};

TEST(ValidationRuleTest, Passes) {
  struct Case {
    const char* label;
    // Bound to the constexpr rules above, which exist for the whole program.
    const ValidationRule& rule;
    PropertyValue value;
    bool expected;
  };
  // Bounds are probed on both sides: for 3..5, lengths 2 and 6 fail while 3 and 5 pass. The last
  // case's three bytes count as three units, not one character, so they exceed 2.
  const Case cases[] = {
      {"required, absent", kRequired, std::monostate(), false},
      {"required, empty", kRequired, std::string_view(""), false},
      {"required, ASCII blanks", kRequired, std::string_view(" \t\r\n"), false},
      // U+3000 ideographic space, U+00A0 no-break space, U+2028 line separator
      {"required, Unicode blanks", kRequired, std::string_view("\xE3\x80\x80\xC2\xA0\xE2\x80\xA8"),
       false},
      {"required, one letter", kRequired, std::string_view("a"), true},
      {"required, letter among blanks", kRequired, std::string_view("  a  "), true},
      {"required, a NUL is no blank", kRequired, std::string_view("\0", 1), true},
      {"required, an ill-formed byte is no blank", kRequired, std::string_view(" \xFF "), true},
      // U+200B zero width space lacks the White_Space property
      {"required, zero width space", kRequired, std::string_view("\xE2\x80\x8B"), true},
      {"required, integer 0", kRequired, std::int32_t{0}, true},
      {"length, absent below the minimum", kLength3To5, std::monostate(), true},
      {"length, empty", kLength3To5, std::string_view(""), false},
      {"length, 2", kLength3To5, std::string_view("ab"), false},
      {"length, 3", kLength3To5, std::string_view("abc"), true},
      {"length, 5", kLength3To5, std::string_view("abcde"), true},
      {"length, 6", kLength3To5, std::string_view("abcdef"), false},
      {"length, blanks count", kLength3To5, std::string_view("   "), true},
      {"length, 3 two-byte characters", kLength3To5, std::string_view("\xC3\xA9\xC3\xA9\xC3\xA9"),
       true},
      {"length, 1 beyond U+FFFF", kAtMost2, std::string_view("\xF0\x9F\x98\x80"), true},
      {"length, 1 beyond U+FFFF plus one", kAtMost2, std::string_view("\xF0\x9F\x98\x80!"), false},
      {"length, ill-formed bytes count one each", kAtMost2, std::string_view("\xFF\xFE"), true},
      {"length, three ill-formed bytes", kAtMost2, std::string_view("\xF0\x9F\x98"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Passes(c.rule, c.value), c.expected) << c.label;
  }
}

TEST(ValidationRuleTest, LengthOverAnIntegerIsAnError) {
  // Only the length kind throws here; the required cases above accept integers.
  EXPECT_THROW(Passes(kAtMost2, std::numeric_limits<std::int32_t>::min()), std::invalid_argument);
}

}  // namespace
}  // namespace Quillmarsh::Shared::Api::Requests
