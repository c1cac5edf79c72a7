#pragma once

#include <atomic>
#include <type_traits>

namespace MessagePack {

class IFormatterResolver;

/// A list of types known at compile time: the types a library's generated
/// resolver serves, in the order of its index.
template <class... Types>
struct TypeList {
  static constexpr int Size = sizeof...(Types);
  template <class T>
  static constexpr bool Contains = (std::is_same_v<T, Types> || ...);
};

/// T is one of the types of List.
template <class T, class List>
concept ListedIn = List::template Contains<T>;

/// How a library names its generated resolver to the standard resolver
/// chain: the address of the resolver class's Instance field and the version
/// of the generated-resolver contract, which is carried but not compared.
///
/// A library declares it once, and names the types it defines by a constexpr
/// function that argument-dependent lookup finds in the namespaces of those
/// types. For exactly the types of a list (the form to use whenever another
/// library may derive from the types or build templates over them):
///
///   template <MessagePack::ListedIn<MyTypes> T>
///   constexpr const MessagePack::GeneratedResolverDeclaration&
///   MessagePackGeneratedResolver(const T*) { return kMyDeclaration; }
///
/// or for every type of a namespace, taking `const void*` instead. No
/// registration call is needed. A type for which two libraries' functions
/// match equally well does not compile: the chain never guesses.
struct GeneratedResolverDeclaration {
  const IFormatterResolver* const* Instance;
  int MajorVersion;
  int MinorVersion;
  /// The resolver found through Instance, remembered by the standard chain
  /// once it is there.
  mutable std::atomic<const IFormatterResolver*> Resolver{nullptr};
};

}  // namespace MessagePack
