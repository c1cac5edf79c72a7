#pragma once

#include <cstddef>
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

}  // namespace Quillmarsh::Shared::Text
