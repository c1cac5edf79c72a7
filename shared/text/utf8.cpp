#include "shared/text/utf8.h"

namespace Quillmarsh::Shared::Text {
namespace {

constexpr DecodedChar kReplacement{U'\uFFFD', 1};

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedChar DecodeUtf8(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};

  std::size_t length;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (text.size() < length) return kReplacement;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(b)) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return {cp, length};
}

DecodedChar DecodeLastUtf8(std::string_view text) {
  // A character is at most four bytes: try the longest well-formed one that
  // ends exactly at the end of the text.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    if (IsContinuation(static_cast<unsigned char>(tail[0]))) continue;
    const DecodedChar decoded = DecodeUtf8(tail);
    if (decoded.Length == length) return decoded;
    return kReplacement;
  }
  return kReplacement;
}

}  // namespace Quillmarsh::Shared::Text
