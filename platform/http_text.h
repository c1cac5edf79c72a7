#pragma once

#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

/// A response body as UTF-8 text: decoded by the charset that contentType
/// names, else by a byte-order mark, else as UTF-8; a leading mark of the
/// encoding used is dropped. Ill-formed input becomes U+FFFD (one for each
/// maximal ill-formed UTF-8 subsequence, each lone surrogate, each UTF-32
/// unit beyond U+10FFFF, each byte above 0x7F in US-ASCII), so the text is
/// always well-formed UTF-8. Decoded here, without a conversion library, so
/// every platform gives the same text. Throws
/// HttpError for a charset other than UTF-8, UTF-16, UTF-32 (either byte
/// order), US-ASCII and ISO-8859-1.
std::string DecodeHttpText(std::string_view body, std::string_view contentType);

}  // namespace Quillmarsh::Platform
