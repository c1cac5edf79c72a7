#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include "shared/records/date_time.h"

namespace MessagePack {

class MessagePackWriter;
class MessagePackReader;
struct MessagePackSerializerOptions;

/// What a formatter of T writes and reads. Records and texts may be absent,
/// so their formatters take and give std::optional<T>; numbers, booleans and
/// date-times always hold a value and are taken as they are.
template <class T>
struct MessagePackValue {
  using Type = std::optional<T>;
};
template <class T>
requires std::is_arithmetic_v<T>
struct MessagePackValue<T> {
  using Type = T;
};
template <>
struct MessagePackValue<Quillmarsh::Shared::DateTime> {
  using Type = Quillmarsh::Shared::DateTime;
};
template <class T>
using MessagePackValueOf = typename MessagePackValue<T>::Type;
/// An optional value type is its own absent state.
template <class T>
requires std::is_same_v<MessagePackValueOf<T>, T>
struct MessagePackValue<std::optional<T>> {
  using Type = std::optional<T>;
};

/// The untyped face of every formatter, so resolvers can hand formatters of
/// any type through one lookup. It knows the type it formats, so the typed
/// face can refuse a formatter of another type without a dynamic cast.
class IMessagePackFormatterBase {
 public:
  virtual ~IMessagePackFormatterBase() = default;

  const std::type_info& FormattedType() const { return *formatted_; }

 protected:
  explicit IMessagePackFormatterBase(const std::type_info& formatted) : formatted_(&formatted) {}

 private:
  const std::type_info* formatted_;
};

/// Writes and reads the MessagePack form of T.
template <class T>
class IMessagePackFormatter : public IMessagePackFormatterBase {
 public:
  using Value = MessagePackValueOf<T>;

  IMessagePackFormatter() : IMessagePackFormatterBase(typeid(T)) {}

  virtual void Serialize(MessagePackWriter& writer, const Value& value,
                         const MessagePackSerializerOptions& options) const = 0;
  /// Reads one whole value from where the reader stands and leaves it just
  /// after that value.
  virtual Value Deserialize(MessagePackReader& reader,
                            const MessagePackSerializerOptions& options) const = 0;
};

}  // namespace MessagePack
