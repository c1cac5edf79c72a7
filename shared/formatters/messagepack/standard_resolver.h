#pragma once

#include "shared/formatters/messagepack/formatter_resolver.h"

namespace MessagePack {

/// The serializer's standard resolver chain. For a type it asks, in turn, the
/// built-in formatters, the formatter that the type names itself (a nested
/// type MessagePackFormatter), the generated resolver that the type's library
/// declares (GeneratedResolverDeclaration), and then the generic fallbacks.
/// The first answer wins, and the chain remembers it per type.
class StandardResolver final : public IFormatterResolver {
 public:
  static const IFormatterResolver* const Instance;

  using IFormatterResolver::GetFormatter;
  const IMessagePackFormatterBase* GetFormatter(const TypeKey& key) const override;

 private:
  constexpr StandardResolver() = default;
  static const StandardResolver instance_;
};

}  // namespace MessagePack
