#include "shared/formatters/messagepack/message_pack_reader.h"

#include <array>
#include <limits>
#include <string>

#include "shared/formatters/messagepack/message_pack_errors.h"

namespace MessagePack {
namespace {

/// What a format code's header says about the value it starts.
struct CodeKind {
  enum Family : std::uint8_t { Unused, Scalar, Integer, Bytes, Array, Map };
  Family family = Unused;
  /// Bytes after the header that every value of this code has: an integer's
  /// or a float's data, an extension's type byte and a fixext's data.
  std::uint8_t fixed = 0;
  /// Width of the big-endian length or count after the code (0: none).
  std::uint8_t length_width = 0;
  /// The bits of the code itself that hold a length or count.
  std::uint8_t embedded = 0;
  bool is_signed = false;
};

constexpr std::array<CodeKind, 256> MakeCodeKinds() {
  std::array<CodeKind, 256> kinds{};
  auto range = [&kinds](int first, int last, CodeKind kind) {
    for (int code = first; code <= last; ++code) kinds[static_cast<std::size_t>(code)] = kind;
  };
  using K = CodeKind;
  range(0x00, 0x7f, {K::Integer, 0, 0, 0, false});   // positive fixint
  range(0x80, 0x8f, {K::Map, 0, 0, 0x0f, false});    // fixmap
  range(0x90, 0x9f, {K::Array, 0, 0, 0x0f, false});  // fixarray
  range(0xa0, 0xbf, {K::Bytes, 0, 0, 0x1f, false});  // fixstr
  range(0xc0, 0xc0, {K::Scalar});                    // nil
  range(0xc2, 0xc3, {K::Scalar});                    // false, true
  range(0xc4, 0xc4, {K::Bytes, 0, 1});               // bin 8
  range(0xc5, 0xc5, {K::Bytes, 0, 2});
  range(0xc6, 0xc6, {K::Bytes, 0, 4});
  range(0xc7, 0xc7, {K::Bytes, 1, 1});  // ext 8: the type byte, then the data
  range(0xc8, 0xc8, {K::Bytes, 1, 2});
  range(0xc9, 0xc9, {K::Bytes, 1, 4});
  range(0xca, 0xca, {K::Scalar, 4});  // float 32
  range(0xcb, 0xcb, {K::Scalar, 8});
  range(0xcc, 0xcc, {K::Integer, 1, 0, 0, false});  // uint 8
  range(0xcd, 0xcd, {K::Integer, 2, 0, 0, false});
  range(0xce, 0xce, {K::Integer, 4, 0, 0, false});
  range(0xcf, 0xcf, {K::Integer, 8, 0, 0, false});
  range(0xd0, 0xd0, {K::Integer, 1, 0, 0, true});  // int 8
  range(0xd1, 0xd1, {K::Integer, 2, 0, 0, true});
  range(0xd2, 0xd2, {K::Integer, 4, 0, 0, true});
  range(0xd3, 0xd3, {K::Integer, 8, 0, 0, true});
  range(0xd4, 0xd4, {K::Bytes, 1 + 1});  // fixext 1: the type byte and its data
  range(0xd5, 0xd5, {K::Bytes, 1 + 2});
  range(0xd6, 0xd6, {K::Bytes, 1 + 4});
  range(0xd7, 0xd7, {K::Bytes, 1 + 8});
  range(0xd8, 0xd8, {K::Bytes, 1 + 16});
  range(0xd9, 0xd9, {K::Bytes, 0, 1});  // str 8
  range(0xda, 0xda, {K::Bytes, 0, 2});
  range(0xdb, 0xdb, {K::Bytes, 0, 4});
  range(0xdc, 0xdc, {K::Array, 0, 2});
  range(0xdd, 0xdd, {K::Array, 0, 4});
  range(0xde, 0xde, {K::Map, 0, 2});
  range(0xdf, 0xdf, {K::Map, 0, 4});
  range(0xe0, 0xff, {K::Integer, 0, 0, 0, true});  // negative fixint
  return kinds;
}

constexpr std::array<CodeKind, 256> kCodeKinds = MakeCodeKinds();

}  // namespace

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
  if (count * static_cast<std::uint64_t>(slots) > Remaining() - header)
    throw EndOfDataError(bytes_.size());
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
  const CodeKind kind = kCodeKinds[code];
  if (kind.family != CodeKind::Integer) throw WrongKindError(code, position_, "integer");
  if (kind.fixed == 0) {  // a fixint is its own value
    ++position_;
    return kind.is_signed ? static_cast<std::int8_t>(code) : code;
  }
  const std::size_t width = kind.fixed;
  const bool is_signed = kind.is_signed;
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
    const CodeKind kind = kCodeKinds[code];
    if (kind.family == CodeKind::Unused) throw WrongKindError(code, at, "a MessagePack value");
    --pending;
    const std::uint64_t header = 1 + std::uint64_t{kind.length_width};
    need(header);
    std::uint64_t length = code & kind.embedded;
    if (kind.length_width > 0) length = BigEndian(at + 1, kind.length_width);
    // A container's length counts values still to come; any other length
    // counts bytes.
    const bool container = kind.family == CodeKind::Array || kind.family == CodeKind::Map;
    const std::uint64_t payload = kind.fixed + (container ? 0 : length);
    need(header + payload);
    at += header + payload;
    if (container) pending += length * (kind.family == CodeKind::Map ? 2 : 1);
    need(pending);
  }
  position_ = at;
}

}  // namespace MessagePack
