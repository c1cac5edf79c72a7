#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace MessagePack {

/// Base of every refusal of the MessagePack reader, writer and resolver
/// lookup, so a caller can catch them all at once.
class MessagePackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The input ended before the value did.
class EndOfDataError : public MessagePackError {
 public:
  explicit EndOfDataError(std::size_t offset);
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

/// The next value is of a kind the reader did not ask for.
class WrongKindError : public MessagePackError {
 public:
  WrongKindError(std::uint8_t code, std::size_t offset, std::string_view expected);
  std::uint8_t Code() const { return code_; }

 private:
  std::uint8_t code_;
};

/// A number or a count does not fit where it must go.
class OverflowError : public MessagePackError {
 public:
  using MessagePackError::MessagePackError;
};

/// The value is nested deeper than the security settings allow.
class DepthError : public MessagePackError {
 public:
  explicit DepthError(int maximum);
  int Maximum() const { return maximum_; }

 private:
  int maximum_;
};

/// The resolver has no formatter for a type.
class NotRegisteredError : public MessagePackError {
 public:
  NotRegisteredError(std::string type, std::string resolver);
  const std::string& Type() const { return type_; }
  const std::string& Resolver() const { return resolver_; }

 private:
  std::string type_;
  std::string resolver_;
};

/// A resolver answered a type with the formatter of another type.
class FormatterMismatchError : public MessagePackError {
 public:
  FormatterMismatchError(const std::string& type, const std::string& formatted,
                         const std::string& resolver);
};

/// Name of a MessagePack format code, for messages ("fixmap", "uint 64").
std::string_view CodeName(std::uint8_t code);

}  // namespace MessagePack
