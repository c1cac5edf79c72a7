#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "shared/formatters/messagepack/generated_resolver_declaration.h"
#include "shared/formatters/messagepack/message_pack_formatter.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_serializer_options.h"
#include "shared/formatters/messagepack/message_pack_writer.h"

namespace MessagePack {

class IFormatterResolver;

/// One resolver's answer for one type, remembered after the first request so
/// that every later one is a single read. Unknown until set; none (nullptr)
/// is an answer too.
class RememberedAnswer {
 public:
  constexpr RememberedAnswer() = default;
  RememberedAnswer(const RememberedAnswer&) = delete;
  RememberedAnswer& operator=(const RememberedAnswer&) = delete;

  /// True once an answer is remembered; `answer` then holds it.
  bool TryGet(const IMessagePackFormatterBase*& answer) const {
    const void* value = value_.load(std::memory_order_acquire);
    answer = value == &kNone ? nullptr : static_cast<const IMessagePackFormatterBase*>(value);
    return value != nullptr;
  }
  /// Every caller stores the same answer, so a race between first requests
  /// only writes it twice.
  void Set(const IMessagePackFormatterBase* answer) const {
    value_.store(answer == nullptr ? static_cast<const void*>(&kNone) : answer,
                 std::memory_order_release);
  }

 private:
  static constexpr char kNone = 0;
  mutable std::atomic<const void*> value_{nullptr};
};

/// Identifies a type in a resolver lookup. Besides the exact type it carries
/// what the standard resolver chain can only learn where T is known at
/// compile time: the formatter that T names itself, the generated resolver
/// that T's library declares, and a generic fallback formatter; and room for
/// the answers of that library's resolver and of the chain. There is one key
/// per type.
struct TypeKey {
  const std::type_info* Info;
  const IMessagePackFormatterBase* (*SelfNamedFormatter)();
  /// The declaration of the library that defines T, or nullptr.
  const GeneratedResolverDeclaration* Library;
  const IMessagePackFormatterBase* (*FallbackFormatter)();
  /// Kept by the resolver that Library declares, for T alone.
  RememberedAnswer LibraryAnswer{};
  /// Kept by the standard resolver chain.
  RememberedAnswer ChainAnswer{};

  std::type_index Type() const { return std::type_index(*Info); }

  template <class T>
  static const TypeKey& Of();
};

/// Throws FormatterMismatchError: the resolver answered T with a formatter of
/// another type.
[[noreturn]] void ThrowFormatterMismatch(const std::type_info& type,
                                         const IMessagePackFormatterBase& formatter,
                                         const IFormatterResolver* resolver);

/// Hands out the formatter of a type, or none. The lookup is keyed by type at
/// run time (GetFormatter(key)); GetFormatter<T>() is its typed face.
class IFormatterResolver {
 public:
  virtual ~IFormatterResolver() = default;

  /// The formatter of exactly the key's type, or nullptr. A resolver answers
  /// a key only with a formatter of that type.
  virtual const IMessagePackFormatterBase* GetFormatter(const TypeKey& key) const = 0;

  /// The formatter of T, or nullptr; FormatterMismatchError when the
  /// resolver breaks its contract and answers with another type's formatter.
  template <class T>
  const IMessagePackFormatter<T>* GetFormatter() const {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>,
                  "formatters are looked up by unqualified types");
    const IMessagePackFormatterBase* formatter = GetFormatter(TypeKey::Of<T>());
    if (formatter != nullptr && formatter->FormattedType() != typeid(T)) {
      ThrowFormatterMismatch(typeid(T), *formatter, this);
    }
    return static_cast<const IMessagePackFormatter<T>*>(formatter);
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

/// What the lookup of a library declaration finds when no library declares
/// one for the type: every library's own function is a better match.
struct NoLibraryDeclaration {};
NoLibraryDeclaration MessagePackGeneratedResolver(...);

template <class T>
constexpr const GeneratedResolverDeclaration* LibraryDeclarationOf() {
  // Argument-dependent lookup searches the namespaces of T, of its bases and
  // of its template arguments. Where two libraries' functions match equally
  // well the call below is ambiguous and does not compile, rather than
  // quietly finding none.
  using Found = decltype(MessagePackGeneratedResolver(static_cast<const T*>(nullptr)));
  if constexpr (std::is_same_v<Found, NoLibraryDeclaration>) {
    return nullptr;
  } else {
    static_assert(std::is_same_v<Found, const GeneratedResolverDeclaration&>,
                  "MessagePackGeneratedResolver must return a GeneratedResolverDeclaration");
    return &MessagePackGeneratedResolver(static_cast<const T*>(nullptr));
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
  // Constant-initialised: reaching the key costs no guard.
  static constinit TypeKey key{&typeid(T), &Detail::SelfNamedFormatterOf<T>,
                               Detail::LibraryDeclarationOf<T>(),
                               &Detail::FallbackFormatterOf<T>::Get};
  return key;
}

}  // namespace MessagePack
