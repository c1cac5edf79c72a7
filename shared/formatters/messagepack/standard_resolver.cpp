#include "shared/formatters/messagepack/standard_resolver.h"

#include "shared/formatters/messagepack/builtin_resolver.h"

namespace MessagePack {

constinit const StandardResolver StandardResolver::instance_;
constinit const IFormatterResolver* const StandardResolver::Instance = &instance_;

const IMessagePackFormatterBase* StandardResolver::GetFormatter(const TypeKey& key) const {
  if (const auto* builtin = Resolvers::BuiltinResolver::Instance->GetFormatter(key)) return builtin;
  if (const auto* self_named = key.SelfNamedFormatter()) return self_named;
  // Every answer below is already remembered per type by the resolver that
  // gives it, so the chain keeps no cache of its own.
  if (const GeneratedResolverDeclaration* library = key.LibraryDeclaration()) {
    if (const IFormatterResolver* generated = *library->Instance) {
      if (const auto* formatter = generated->GetFormatter(key)) return formatter;
    }
  }
  return key.FallbackFormatter();
}

}  // namespace MessagePack
