#pragma once

#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {

/// The character's simple lower-case mapping, the same for every culture;
/// U+0130 (capital I with dot above) has none here and stays itself.
char32_t ToLowerInvariant(char32_t c);

/// The UTF-8 text with each character lower-cased as above; bytes that are
/// not well-formed UTF-8 are kept as they are.
std::string ToLowerInvariant(std::string_view utf8);

}  // namespace Quillmarsh::Shared::Text
