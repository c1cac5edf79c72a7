#pragma once

#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

/// A URL, or a reference relative to one, in the form it is sent: blanks at
/// either end dropped, and every byte that a URL may not hold (controls,
/// space, bytes above 0x7F such as the UTF-8 of non-ASCII characters, and
/// " < > \ ^ ` { | }) percent-encoded, as is a "%" that does not begin an
/// escape. Escapes already there are kept, and the host part is left as it
/// is (a non-ASCII host name takes its IDNA form, not escapes). Everything
/// else is unchanged, so an already well-formed URL comes back as it was.
std::string NormalizeRequestUrl(std::string_view url);

}  // namespace Quillmarsh::Platform
