#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace MessagePack {

/// Header of an extension value: its type and the number of data bytes.
struct ExtensionHeader {
  std::int8_t TypeCode;
  std::uint32_t Length;
};

/// A cursor over MessagePack bytes that reads one value or header at a time.
/// Every read either consumes what it returns or throws one of the errors of
/// message_pack_errors.h and leaves the position where it was.
class MessagePackReader {
 public:
  explicit MessagePackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  /// Nesting depth of the values being read; formatters of nested values step
  /// it against the maximum of the serializer's security settings.
  int Depth = 0;

  bool End() const { return position_ == bytes_.size(); }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }

  /// The code of the next value, not consumed.
  std::uint8_t NextCode() const;

  /// Consumes a nil and returns true, or returns false and consumes nothing.
  bool TryReadNil();
  void ReadNil();
  /// Element count of fixarray, array 16 or array 32. A count of 2^31 or more
  /// overflows; one larger than the bytes left cannot be there.
  std::uint32_t ReadArrayHeader();
  /// Entry count of fixmap, map 16 or map 32, checked like an array's.
  std::uint32_t ReadMapHeader();
  /// Any integer form whose value fits in 32 bits signed.
  std::int32_t ReadInt32();
  bool ReadBoolean();
  /// The bytes of a str of any form; nil is of the wrong kind here.
  std::string_view ReadStringBytes();
  /// Header of an ext of any form; its data bytes must all be there.
  ExtensionHeader ReadExtensionHeader();
  std::span<const std::uint8_t> ReadRaw(std::size_t length);

  /// Skips one whole value with everything nested inside it. Works without
  /// recursion and without memory that grows with the nesting, so hostile
  /// input cannot exhaust the stack.
  void Skip();

 private:
  void Require(std::size_t count) const;
  std::uint64_t BigEndian(std::size_t at, std::size_t width) const;
  std::uint32_t ReadCount(std::uint8_t fix_low, std::uint8_t fix_high, std::uint8_t code16,
                          std::uint8_t code32, std::string_view expected, int slots);

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace MessagePack
