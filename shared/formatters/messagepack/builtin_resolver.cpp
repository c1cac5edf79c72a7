/*
 * Serves the serializer's four built-in formatters by exact type_info match on the key. Any other
 * type, including a qualified or wrapped form, gets nullptr.
 */
#include "shared/formatters/messagepack/builtin_resolver.h"

#include <cstdint>
#include <string>

#include "shared/formatters/messagepack/standard_formatters.h"

namespace MessagePack::Resolvers {

constinit const BuiltinResolver BuiltinResolver::instance_;
// Both are constant-initialised, so Instance is already valid when other static initialisers read
// it.
constinit const IFormatterResolver* const BuiltinResolver::Instance = &instance_;

const IMessagePackFormatterBase* BuiltinResolver::GetFormatter(const TypeKey& key) const {
  // Each formatter is made once, on the first lookup, and every caller shares it.
  static const Formatters::StringFormatter text;
  static const Formatters::DateTimeFormatter date_time;
  static const Formatters::Int32Formatter int32;
  static const Formatters::BooleanFormatter boolean;
  const std::type_info& type = *key.Info;
  if (type == typeid(std::string)) return &text;
  if (type == typeid(Quillmarsh::Shared::DateTime)) return &date_time;
  if (type == typeid(std::int32_t)) return &int32;
  if (type == typeid(bool)) return &boolean;
  return nullptr;
}

}  // namespace MessagePack::Resolvers
