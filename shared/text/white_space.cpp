/*
 * Classifies Unicode white space and trims UTF-8 text from both ends, decoding characters with the
 * shared UTF-8 decoder.
 */
#include "shared/text/white_space.h"

#include "shared/text/utf8.h"

namespace Quillmarsh::Shared::Text {

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view utf8) {
  while (!utf8.empty()) {
    const DecodedChar first = DecodeUtf8(utf8);
    if (!IsWhiteSpace(first.CodePoint)) break;
    utf8.remove_prefix(first.Length);
  }
  // The end is decoded backwards, so a multi-byte space such as U+3000 comes off whole.
  while (!utf8.empty()) {
    const DecodedChar last = DecodeLastUtf8(utf8);
    if (!IsWhiteSpace(last.CodePoint)) break;
    utf8.remove_suffix(last.Length);
  }
  return utf8;
}

// Blank exactly when trimming leaves nothing.
bool IsBlank(std::string_view utf8) { return TrimWhiteSpace(utf8).empty(); }

}  // namespace Quillmarsh::Shared::Text
