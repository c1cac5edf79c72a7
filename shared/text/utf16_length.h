#pragma once

#include <cstddef>
#include <string_view>

namespace Quillmarsh::Shared::Text {

/// The number of UTF-16 code units the UTF-8 text takes: two for a character
/// beyond U+FFFF, one for any other. A byte that is not valid UTF-8 counts as
/// one unit, as the replacement character that stands for it would.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace Quillmarsh::Shared::Text
