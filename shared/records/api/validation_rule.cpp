/*
 * Decides one rule for one property value, measuring text in UTF-16 code units.
 */
#include "shared/records/api/validation_rule.h"

#include <stdexcept>

#include "shared/text/utf16_length.h"
#include "shared/text/white_space.h"

namespace Quillmarsh::Shared::Api::Requests {

bool Passes(const ValidationRule& rule, const PropertyValue& value) {
  // An absent value fails only Required, so optional members need no special case in the length
  // rules.
  if (std::holds_alternative<std::monostate>(value)) return rule.Kind != RuleKind::Required;
  const auto* text = std::get_if<std::string_view>(&value);
  switch (rule.Kind) {
    case RuleKind::Required:
      // An integer counts as present and satisfies Required, while text such as "  " fails.
      return text == nullptr || !Text::IsBlank(*text);
    case RuleKind::Length: {
      if (text == nullptr) throw std::invalid_argument("a length rule applies to text only");
      // With bounds 3 and 50, "ab" measures 2 and fails, while "abc" passes.
      const std::size_t length = Text::Utf16Length(*text);
      return rule.Minimum <= length && length <= rule.Maximum;
    }
  }
  throw std::invalid_argument("unknown kind of validation rule");
}

}  // namespace Quillmarsh::Shared::Api::Requests
