#include "shared/formatters/messagepack/message_pack_reader.h"

#include <limits>
#include <string>

#include "shared/formatters/messagepack/message_pack_errors.h"

namespace MessagePack {

void MessagePackReader::Require(std::size_t count) const {
  if (count > Remaining()) throw EndOfDataError(bytes_.size());
}

std::uint64_t MessagePackReader::BigEndian(std::size_t at, std::size_t width) const {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[at + i];
  return value;
}

std::uint8_t MessagePackReader::NextCode() const {
  Require(1);
  return bytes_[position_];
}

bool MessagePackReader::TryReadNil() {
  if (NextCode() != 0xc0) return false;
  ++position_;
  return true;
}

void MessagePackReader::ReadNil() {
  if (!TryReadNil()) throw WrongKindError(bytes_[position_], position_, "nil");
}

std::uint32_t MessagePackReader::ReadCount(std::uint8_t fix_low, std::uint8_t fix_high,
                                           std::uint8_t code16, std::uint8_t code32,
                                           std::string_view expected, int slots) {
  const std::uint8_t code = NextCode();
  std::size_t header;
  std::uint64_t count;
  if (code >= fix_low && code <= fix_high) {
    header = 1;
    count = code & 0x0f;
  } else if (code == code16) {
    Require(3);
    header = 3;
    count = BigEndian(position_ + 1, 2);
  } else if (code == code32) {
    Require(5);
    header = 5;
    count = BigEndian(position_ + 1, 4);
  } else {
    throw WrongKindError(code, position_, expected);
  }
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw OverflowError("MessagePack " + std::string(expected) + " of " + std::to_string(count) +
                        " entries is too large");
  }
  // Every element takes at least one byte, so a count beyond what is left is
  // refused before anyone allocates for it.
  if (count * slots > Remaining() - header) throw EndOfDataError(bytes_.size());
  position_ += header;
  return static_cast<std::uint32_t>(count);
}

std::uint32_t MessagePackReader::ReadArrayHeader() {
  return ReadCount(0x90, 0x9f, 0xdc, 0xdd, "array", 1);
}

std::uint32_t MessagePackReader::ReadMapHeader() {
  return ReadCount(0x80, 0x8f, 0xde, 0xdf, "map", 2);
}

std::int32_t MessagePackReader::ReadInt32() {
  const std::uint8_t code = NextCode();
  if (code <= 0x7f) {
    ++position_;
    return code;
  }
  if (code >= 0xe0) {
    ++position_;
    return static_cast<std::int8_t>(code);
  }
  std::size_t width;
  bool is_signed;
  switch (code) {
    case 0xcc:
      width = 1, is_signed = false;
      break;
    case 0xcd:
      width = 2, is_signed = false;
      break;
    case 0xce:
      width = 4, is_signed = false;
      break;
    case 0xcf:
      width = 8, is_signed = false;
      break;
    case 0xd0:
      width = 1, is_signed = true;
      break;
    case 0xd1:
      width = 2, is_signed = true;
      break;
    case 0xd2:
      width = 4, is_signed = true;
      break;
    case 0xd3:
      width = 8, is_signed = true;
      break;
    default:
      throw WrongKindError(code, position_, "integer");
  }
  Require(1 + width);
  const std::uint64_t raw = BigEndian(position_ + 1, width);
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value;
  if (is_signed) {
    // Sign-extend from the form's width.
    const unsigned shift = 64 - 8 * static_cast<unsigned>(width);
    value = static_cast<std::int64_t>(raw << shift) >> shift;
    if (value < kMin || value > kMax) {
      throw OverflowError("MessagePack integer " + std::to_string(value) +
                          " does not fit in a 32-bit signed integer");
    }
  } else {
    if (raw > static_cast<std::uint64_t>(kMax)) {
      throw OverflowError("MessagePack integer " + std::to_string(raw) +
                          " does not fit in a 32-bit signed integer");
    }
    value = static_cast<std::int64_t>(raw);
  }
  position_ += 1 + width;
  return static_cast<std::int32_t>(value);
}

bool MessagePackReader::ReadBoolean() {
  const std::uint8_t code = NextCode();
  if (code != 0xc2 && code != 0xc3) throw WrongKindError(code, position_, "boolean");
  ++position_;
  return code == 0xc3;
}

std::string_view MessagePackReader::ReadStringBytes() {
  const std::uint8_t code = NextCode();
  std::size_t header;
  std::size_t length;
  if (code >= 0xa0 && code <= 0xbf) {
    header = 1;
    length = code & 0x1f;
  } else if (code >= 0xd9 && code <= 0xdb) {
    const std::size_t width = std::size_t{1} << (code - 0xd9);
    Require(1 + width);
    header = 1 + width;
    length = static_cast<std::size_t>(BigEndian(position_ + 1, width));
  } else {
    throw WrongKindError(code, position_, "str");
  }
  Require(header + length);
  const auto* data = reinterpret_cast<const char*>(bytes_.data() + position_ + header);
  position_ += header + length;
  return {data, length};
}

ExtensionHeader MessagePackReader::ReadExtensionHeader() {
  const std::uint8_t code = NextCode();
  std::size_t header;
  std::uint32_t length;
  if (code >= 0xd4 && code <= 0xd8) {
    Require(2);
    header = 2;
    length = 1u << (code - 0xd4);
  } else if (code >= 0xc7 && code <= 0xc9) {
    const std::size_t width = std::size_t{1} << (code - 0xc7);
    Require(2 + width);
    header = 2 + width;
    length = static_cast<std::uint32_t>(BigEndian(position_ + 1, width));
  } else {
    throw WrongKindError(code, position_, "ext");
  }
  Require(header + length);
  const auto type = static_cast<std::int8_t>(bytes_[position_ + header - 1]);
  position_ += header;
  return {type, length};
}

std::span<const std::uint8_t> MessagePackReader::ReadRaw(std::size_t length) {
  Require(length);
  auto raw = bytes_.subspan(position_, length);
  position_ += length;
  return raw;
}

void MessagePackReader::Skip() {
  // Counting the values still owed instead of descending into them keeps the
  // stack flat whatever the nesting. A pending count above the bytes left can
  // never be met, so it is refused at once and stays small.
  std::size_t at = position_;
  std::uint64_t pending = 1;
  auto need = [&](std::uint64_t count) {
    if (count > bytes_.size() - at) throw EndOfDataError(bytes_.size());
  };
  while (pending > 0) {
    need(1);
    const std::uint8_t code = bytes_[at];
    --pending;
    std::uint64_t header = 1;
    std::uint64_t payload = 0;
    std::uint64_t children = 0;
    if (code <= 0x7f || code >= 0xe0 || (code >= 0xc0 && code <= 0xc3 && code != 0xc1)) {
    } else if (code <= 0x8f) {
      children = 2 * std::uint64_t{code & 0x0fu};
    } else if (code <= 0x9f) {
      children = code & 0x0fu;
    } else if (code <= 0xbf) {
      payload = code & 0x1fu;
    } else {
      auto length_field = [&](std::size_t width) {
        need(1 + width);
        header = 1 + width;
        return BigEndian(at + 1, width);
      };
      switch (code) {
        case 0xc4:
        case 0xc5:
        case 0xc6:
          payload = length_field(std::size_t{1} << (code - 0xc4));
          break;
        case 0xc7:
        case 0xc8:
        case 0xc9:
          payload = length_field(std::size_t{1} << (code - 0xc7)) + 1;  // type byte
          break;
        case 0xca:
          payload = 4;
          break;
        case 0xcb:
          payload = 8;
          break;
        case 0xcc:
        case 0xd0:
          payload = 1;
          break;
        case 0xcd:
        case 0xd1:
          payload = 2;
          break;
        case 0xce:
        case 0xd2:
          payload = 4;
          break;
        case 0xcf:
        case 0xd3:
          payload = 8;
          break;
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
          payload = 1 + (std::uint64_t{1} << (code - 0xd4));
          break;
        case 0xd9:
        case 0xda:
        case 0xdb:
          payload = length_field(std::size_t{1} << (code - 0xd9));
          break;
        case 0xdc:
          children = length_field(2);
          break;
        case 0xdd:
          children = length_field(4);
          break;
        case 0xde:
          children = 2 * length_field(2);
          break;
        case 0xdf:
          children = 2 * length_field(4);
          break;
        default:
          throw WrongKindError(code, at, "a MessagePack value");
      }
    }
    need(header + payload);
    at += header + payload;
    pending += children;
    need(pending);
  }
  position_ = at;
}

}  // namespace MessagePack
