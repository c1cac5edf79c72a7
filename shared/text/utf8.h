#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {

/// One decoded character: the code point and the number of bytes it took.
/// An ill-formed sequence (overlong, surrogate, beyond U+10FFFF, truncated,
/// stray continuation byte) decodes as U+FFFD of one byte, the way a lenient
/// decoder substitutes it.
struct DecodedChar {
  char32_t CodePoint;
  std::size_t Length;
};

/// Decodes the character that starts at text[0]; text must not be empty.
DecodedChar DecodeUtf8(std::string_view text);

/// The last character of text, decoded; text must not be empty.
DecodedChar DecodeLastUtf8(std::string_view text);

/// The text with every maximal subpart of an ill-formed sequence replaced by
/// one U+FFFD, as Unicode recommends; well-formed text comes back unchanged.
std::string ToValidUtf8(std::string_view text);

/// Appends the UTF-8 form of c; a surrogate or a value beyond U+10FFFF, which
/// have none, appends U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace Quillmarsh::Shared::Text
