#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace MessagePack {

/// Appends MessagePack values to a byte buffer, each in its shortest form.
class MessagePackWriter {
 public:
  void WriteNil();
  void WriteArrayHeader(std::uint32_t count);
  void WriteMapHeader(std::uint32_t count);
  void WriteInt32(std::int32_t value);
  void WriteBoolean(bool value);
  /// A str holding the bytes unchanged, with the shortest header for their
  /// length; longer than 2^32 - 1 bytes cannot be written.
  void WriteString(std::string_view bytes);
  void WriteExtensionHeader(std::int8_t type_code, std::uint32_t length);
  void WriteRaw(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace MessagePack
