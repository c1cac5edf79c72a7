#include "shared/text/utf8.h"

namespace Quillmarsh::Shared::Text {
namespace {

constexpr char32_t kReplacementChar = U'\uFFFD';
constexpr DecodedChar kReplacement{kReplacementChar, 1};
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

/// A character, or the maximal subpart of an ill-formed sequence: the longest
/// start of text that begins some well-formed sequence, at least one byte.
struct Scanned {
  char32_t CodePoint;
  std::size_t Length;
  bool Valid;
};

// The ranges of the well-formed byte sequences: the second byte's range
// depends on the first, which rules out overlong forms, surrogates and
// values beyond U+10FFFF before they are decoded.
Scanned Scan(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t trailing;
  char32_t cp;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    trailing = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    trailing = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    trailing = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {kReplacementChar, 1, false};
  }
  for (std::size_t i = 1; i <= trailing; ++i) {
    if (i >= text.size()) return {kReplacementChar, i, false};
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < low || b > high) return {kReplacementChar, i, false};
    low = 0x80, high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, trailing + 1, true};
}

}  // namespace

DecodedChar DecodeUtf8(std::string_view text) {
  const Scanned c = Scan(text);
  return c.Valid ? DecodedChar{c.CodePoint, c.Length} : kReplacement;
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

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Scanned c = Scan(text);
    if (c.Valid) {
      out.append(text.substr(0, c.Length));
    } else {
      out.append(kReplacementUtf8);
    }
    text.remove_prefix(c.Length);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    out.append(kReplacementUtf8);
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace Quillmarsh::Shared::Text
