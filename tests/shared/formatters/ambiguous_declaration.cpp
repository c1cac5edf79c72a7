// Compiled, not run: two libraries whose declarations both match one type.
// The lookup of the type's library must not compile (the build test expects
// "ambiguous"); with QUILL_ONE_DECLARATION only one library declares, and it
// must compile.
#include "shared/formatters/messagepack/formatter_resolver.h"

namespace Base {
struct Record {};
extern const MessagePack::GeneratedResolverDeclaration kBaseDeclaration;
constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(
    const void*) {
  return kBaseDeclaration;
}
}  // namespace Base

namespace Derived {
struct Record : Base::Record {};
#ifndef QUILL_ONE_DECLARATION
extern const MessagePack::GeneratedResolverDeclaration kDerivedDeclaration;
constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(
    const void*) {
  return kDerivedDeclaration;
}
#endif
}  // namespace Derived

const MessagePack::TypeKey& Probe() { return MessagePack::TypeKey::Of<Derived::Record>(); }
