/*
 * Builds the messages of the MessagePack error types and names format codes for them. Each
 * constructor composes its text from its arguments and keeps the values its accessors return.
 * WrongKindError shows a code both in hex and by name through CodeName.
 */
#include "shared/formatters/messagepack/message_pack_errors.h"

#include <cstdio>

namespace MessagePack {
namespace {

// Formats a byte as "0x" and two lowercase hex digits, so 0xc1 gives "0xc1". Five chars hold those
// four plus the terminator.
std::string Hex(std::uint8_t code) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02x", code);
  return text;
}

}  // namespace

// The reader passes the input's total size here, so the message names the byte where the data
// ends.
EndOfDataError::EndOfDataError(std::size_t offset)
    : MessagePackError("MessagePack data ends unexpectedly at byte " + std::to_string(offset)),
      offset_(offset) {}

WrongKindError::WrongKindError(std::uint8_t code, std::size_t offset, std::string_view expected)
    : MessagePackError("unexpected MessagePack code " + Hex(code) + " (" +
                       std::string(CodeName(code)) + ") at byte " + std::to_string(offset) +
                       ", expected " + std::string(expected)),
      code_(code) {}

DepthError::DepthError(int maximum)
    : MessagePackError("MessagePack data is nested deeper than the maximum depth of " +
                       std::to_string(maximum)),
      maximum_(maximum) {}

// The base is built first and reads both strings to make the message. Only after that are they
// moved into the fields, so the message never sees a moved-from string.
NotRegisteredError::NotRegisteredError(std::string type, std::string resolver)
    : MessagePackError(type + " is not registered in resolver " + resolver),
      type_(std::move(type)),
      resolver_(std::move(resolver)) {}

FormatterMismatchError::FormatterMismatchError(const std::string& type,
                                               const std::string& formatted,
                                               const std::string& resolver)
    : MessagePackError("resolver " + resolver + " answered " + type + " with a formatter of " +
                       formatted) {}

// Ranges are checked first: 0x00-0x7f, 0x80-0x8f, 0x90-0x9f, 0xa0-0xbf and 0xe0-0xff hold a value
// or length in their low bits. That leaves only 0xc0-0xdf for the switch.
std::string_view CodeName(std::uint8_t code) {
  if (code <= 0x7f) return "positive fixint";
  if (code <= 0x8f) return "fixmap";
  if (code <= 0x9f) return "fixarray";
  if (code <= 0xbf) return "fixstr";
  if (code >= 0xe0) return "negative fixint";
  switch (code) {
    case 0xc0:
      return "nil";
    case 0xc1:
      return "never used";
    case 0xc2:
      return "false";
    case 0xc3:
      return "true";
    case 0xc4:
      return "bin 8";
    case 0xc5:
      return "bin 16";
    case 0xc6:
      return "bin 32";
    case 0xc7:
      return "ext 8";
    case 0xc8:
      return "ext 16";
    case 0xc9:
      return "ext 32";
    case 0xca:
      return "float 32";
    case 0xcb:
      return "float 64";
    case 0xcc:
      return "uint 8";
    case 0xcd:
      return "uint 16";
    case 0xce:
      return "uint 32";
    case 0xcf:
      return "uint 64";
    case 0xd0:
      return "int 8";
    case 0xd1:
      return "int 16";
    case 0xd2:
      return "int 32";
    case 0xd3:
      return "int 64";
    case 0xd4:
      return "fixext 1";
    case 0xd5:
      return "fixext 2";
    case 0xd6:
      return "fixext 4";
    case 0xd7:
      return "fixext 8";
    case 0xd8:
      return "fixext 16";
    case 0xd9:
      return "str 8";
    case 0xda:
      return "str 16";
    case 0xdb:
      return "str 32";
    case 0xdc:
      return "array 16";
    case 0xdd:
      return "array 32";
    case 0xde:
      return "map 16";
    // Only 0xdf reaches here, because the range checks and the cases above cover every other byte.
    default:
      return "map 32";
  }
}

}  // namespace MessagePack
