#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace Quillmarsh::Shared::Api::Requests {

enum class RuleKind { Required, Length };

/// One declared rule of one property. Only a length rule has bounds; a
/// required rule leaves both at 0. The message is reported as it stands.
struct ValidationRule {
  RuleKind Kind;
  std::size_t Minimum;
  std::size_t Maximum;
  std::string_view Message;
};

/// A property's value as a rule sees it: absent (std::monostate), a UTF-8
/// text, or a 32-bit integer.
using PropertyValue = std::variant<std::monostate, std::string_view, std::int32_t>;

/// True when the value satisfies the rule.
/// Required: fails on an absent value and on text that is empty or Unicode
/// white space only. Length: passes on an absent value, else on text whose
/// length in UTF-16 code units lies within both bounds inclusive.
/// Throws std::invalid_argument for a length rule over an integer, which no
/// declaration makes.
bool Passes(const ValidationRule& rule, const PropertyValue& value);

}  // namespace Quillmarsh::Shared::Api::Requests
