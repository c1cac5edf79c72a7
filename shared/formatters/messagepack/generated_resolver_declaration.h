#pragma once

namespace MessagePack {

class IFormatterResolver;

/// How a library names its generated resolver to the standard resolver
/// chain: the address of the resolver class's Instance field and the version
/// of the generated-resolver contract, which is carried but not compared.
///
/// A library declares it once and makes it reachable from the namespaces of
/// its types by a function that argument-dependent lookup finds:
///   const GeneratedResolverDeclaration& MessagePackGeneratedResolver(const void*);
/// No registration call is needed.
struct GeneratedResolverDeclaration {
  const IFormatterResolver* const* Instance;
  int MajorVersion;
  int MinorVersion;
};

}  // namespace MessagePack
