#pragma once

#include <string>
#include <typeindex>
#include <typeinfo>

#include "shared/formatters/messagepack/generated_resolver_declaration.h"
#include "shared/formatters/messagepack/message_pack_formatter.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_serializer_options.h"
#include "shared/formatters/messagepack/message_pack_writer.h"

namespace MessagePack {

class IFormatterResolver;

/// Identifies a type in a resolver lookup. Besides the exact type it carries
/// what the standard resolver chain can only learn where T is known at
/// compile time: the formatter that T names itself, the generated resolver
/// that T's library declares, and a generic fallback formatter.
struct TypeKey {
  const std::type_info* Info;
  const IMessagePackFormatterBase* (*SelfNamedFormatter)();
  const GeneratedResolverDeclaration* (*LibraryDeclaration)();
  const IMessagePackFormatterBase* (*FallbackFormatter)();

  std::type_index Type() const { return std::type_index(*Info); }

  template <class T>
  static const TypeKey& Of();
};

/// Hands out the formatter of a type, or none. The lookup is keyed by type at
/// run time (GetFormatter(key)); GetFormatter<T>() is its typed face.
class IFormatterResolver {
 public:
  virtual ~IFormatterResolver() = default;

  /// The formatter of exactly the key's type, or nullptr. A resolver answers
  /// a key only with a formatter of that type.
  virtual const IMessagePackFormatterBase* GetFormatter(const TypeKey& key) const = 0;

  template <class T>
  const IMessagePackFormatter<T>* GetFormatter() const {
    return static_cast<const IMessagePackFormatter<T>*>(GetFormatter(TypeKey::Of<T>()));
  }
};

/// Readable name of a type ("Quillmarsh::Shared::Requests::LoginRequest").
std::string TypeName(const std::type_info& type);

/// Throws NotRegisteredError naming the type and the resolver.
[[noreturn]] void ThrowNotRegistered(const std::type_info& type,
                                     const IFormatterResolver* resolver);

/// The formatter of T from the resolver, or NotRegisteredError when there is
/// no resolver or it has none.
template <class T>
const IMessagePackFormatter<T>& GetFormatterWithVerify(const IFormatterResolver* resolver) {
  const IMessagePackFormatter<T>* formatter =
      resolver == nullptr ? nullptr : resolver->template GetFormatter<T>();
  if (formatter == nullptr) ThrowNotRegistered(typeid(T), resolver);
  return *formatter;
}

namespace Detail {

template <class T>
const IMessagePackFormatterBase* SelfNamedFormatterOf() {
  if constexpr (requires { typename T::MessagePackFormatter; }) {
    static const typename T::MessagePackFormatter formatter;
    return &formatter;
  } else {
    return nullptr;
  }
}

template <class T>
const GeneratedResolverDeclaration* LibraryDeclarationOf() {
  // Found by argument-dependent lookup in the namespace of T, where the
  // library that defines T declares its generated resolver.
  if constexpr (requires { MessagePackGeneratedResolver(static_cast<const T*>(nullptr)); }) {
    return &MessagePackGeneratedResolver(static_cast<const T*>(nullptr));
  } else {
    return nullptr;
  }
}

template <class T>
struct FallbackFormatterOf {
  static const IMessagePackFormatterBase* Get() { return nullptr; }
};

}  // namespace Detail

/// The generic fallback for an optional number, boolean or date-time: nil
/// when absent, else the value by the formatter of T from the options.
template <class T>
requires std::is_same_v<MessagePackValueOf<T>, T>
class NullableFormatter final : public IMessagePackFormatter<std::optional<T>> {
 public:
  void Serialize(MessagePackWriter& writer, const std::optional<T>& value,
                 const MessagePackSerializerOptions& options) const override {
    if (!value) {
      writer.WriteNil();
      return;
    }
    GetFormatterWithVerify<T>(options.Resolver).Serialize(writer, *value, options);
  }
  std::optional<T> Deserialize(MessagePackReader& reader,
                               const MessagePackSerializerOptions& options) const override {
    if (reader.TryReadNil()) return std::nullopt;
    return GetFormatterWithVerify<T>(options.Resolver).Deserialize(reader, options);
  }
};

namespace Detail {

template <class T>
requires std::is_same_v<MessagePackValueOf<T>, T>
struct FallbackFormatterOf<std::optional<T>> {
  static const IMessagePackFormatterBase* Get() {
    static const NullableFormatter<T> formatter;
    return &formatter;
  }
};

}  // namespace Detail

template <class T>
const TypeKey& TypeKey::Of() {
  static constexpr TypeKey key{&typeid(T), &Detail::SelfNamedFormatterOf<T>,
                               &Detail::LibraryDeclarationOf<T>,
                               &Detail::FallbackFormatterOf<T>::Get};
  return key;
}

}  // namespace MessagePack
