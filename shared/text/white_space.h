#pragma once

#include <string_view>

namespace Quillmarsh::Shared::Text {

/// True for the characters with the Unicode White_Space property.
bool IsWhiteSpace(char32_t c);

/// The UTF-8 text without the white space at both ends. A byte that is not
/// valid UTF-8 counts as a replacement character, which is no white space.
std::string_view TrimWhiteSpace(std::string_view utf8);

/// True when the UTF-8 text is empty or white space only.
bool IsBlank(std::string_view utf8);

}  // namespace Quillmarsh::Shared::Text
