#pragma once

#include "shared/formatters/messagepack/formatter_resolver.h"

namespace MessagePack::Resolvers {

/// The serializer's own formatters: text (std::string), date-time, 32-bit
/// integer and boolean.
class BuiltinResolver final : public IFormatterResolver {
 public:
  static const IFormatterResolver* const Instance;

  using IFormatterResolver::GetFormatter;
  const IMessagePackFormatterBase* GetFormatter(const TypeKey& key) const override;

 private:
  constexpr BuiltinResolver() = default;
  static const BuiltinResolver instance_;
};

}  // namespace MessagePack::Resolvers
