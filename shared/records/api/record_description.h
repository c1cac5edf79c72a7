#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/api/validation_rule.h"

namespace Quillmarsh::Shared::Api::Requests {

/// One property of a request record: its name, how to read its value, and its
/// rules in declaration order (possibly none).
template <typename Record>
struct PropertyDescriptor {
  std::string_view Name;
  PropertyValue (*Get)(const Record&);
  std::span<const ValidationRule> Rules;
};

/// The declared properties of a request record type, in the record's order.
/// Each record header specialises it with
///   static std::span<const PropertyDescriptor<Record>> Properties();
/// The records themselves stay plain data.
template <typename Record>
struct RecordDescription;

/// How the record accessors present their members to the rules. The views
/// point into the record and live as long as it does unchanged.
inline PropertyValue ValueOf(const std::string& text) { return std::string_view(text); }
inline PropertyValue ValueOf(const std::optional<std::string>& text) {
  if (!text) return std::monostate();
  return std::string_view(*text);
}
inline PropertyValue ValueOf(const std::optional<std::int32_t>& number) {
  if (!number) return std::monostate();
  return *number;
}

}  // namespace Quillmarsh::Shared::Api::Requests
