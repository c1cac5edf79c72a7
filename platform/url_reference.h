#pragma once

#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

/// The scheme of an absolute URL in lower case; empty when the text does not
/// begin with a scheme followed by ":".
std::string UrlScheme(std::string_view url);

/// The target of `reference` (absolute, or relative such as "../a?b" or
/// "//host/x") taken against the absolute URL `base`, by the rules of
/// RFC 3986 section 5.2 (dot segments removed).
std::string ResolveUrlReference(std::string_view base, std::string_view reference);

}  // namespace Quillmarsh::Platform
