/*
 * Walks the UTF-8 text one character at a time and adds up the UTF-16 units each would take.
 */
#include "shared/text/utf16_length.h"

#include "shared/text/utf8.h"

namespace Quillmarsh::Shared::Text {

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    const DecodedChar c = DecodeUtf8(utf8);
    // A character above U+FFFF needs a surrogate pair; U+FFFD for an invalid byte counts one.
    units += c.CodePoint > 0xFFFF ? 2 : 1;
    utf8.remove_prefix(c.Length);
  }
  return units;
}

}  // namespace Quillmarsh::Shared::Text
