#include "shared/formatters/messagepack/standard_resolver.h"

#include "shared/formatters/messagepack/builtin_resolver.h"

namespace MessagePack {

constinit const StandardResolver StandardResolver::instance_;
constinit const IFormatterResolver* const StandardResolver::Instance = &instance_;

namespace {

/// The resolver a library declares, remembered per library once its Instance
/// is set. Before that (a library still starting up) it is nullptr and
/// nothing is remembered.
const IFormatterResolver* LibraryResolver(const GeneratedResolverDeclaration& library) {
  if (const IFormatterResolver* known = library.Resolver.load(std::memory_order_acquire)) {
    return known;
  }
  const IFormatterResolver* declared = *library.Instance;
  if (declared != nullptr) library.Resolver.store(declared, std::memory_order_release);
  return declared;
}

/// The first answer of the chain; `settled` turns false when the answer may
/// still change (the type's library has no resolver yet).
const IMessagePackFormatterBase* Ask(const TypeKey& key, bool& settled) {
  if (const auto* builtin = Resolvers::BuiltinResolver::Instance->GetFormatter(key)) return builtin;
  if (const auto* self_named = key.SelfNamedFormatter()) return self_named;
  if (key.Library != nullptr) {
    if (const IFormatterResolver* generated = LibraryResolver(*key.Library)) {
      if (const auto* formatter = generated->GetFormatter(key)) return formatter;
    } else {
      settled = false;
    }
  }
  return key.FallbackFormatter();
}

const IMessagePackFormatterBase* FirstRequest(const TypeKey& key) {
  bool settled = true;
  const IMessagePackFormatterBase* answer = Ask(key, settled);
  if (settled) key.ChainAnswer.Set(answer);
  return answer;
}

}  // namespace

const IMessagePackFormatterBase* StandardResolver::GetFormatter(const TypeKey& key) const {
  const IMessagePackFormatterBase* answer;
  if (key.ChainAnswer.TryGet(answer)) [[likely]]
    return answer;
  return FirstRequest(key);
}

}  // namespace MessagePack
