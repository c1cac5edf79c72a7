#pragma once

#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

/// A response body as UTF-8 text: decoded by the charset that contentType
/// names, else by a byte-order mark, else as UTF-8; a leading mark of the
/// encoding used is dropped. Ill-formed sequences become U+FFFD. Throws
/// HttpError for a charset other than UTF-8, UTF-16, UTF-32 (either byte
/// order), US-ASCII and ISO-8859-1.
std::string DecodeHttpText(std::string_view body, std::string_view contentType);

}  // namespace Quillmarsh::Platform
