#pragma once

#include <string_view>

namespace Quillmarsh::Platform {

/// The standard description of an HTTP status code ("Not Found" for 404);
/// empty for a code without one.
std::string_view StandardReasonPhrase(int statusCode);

}  // namespace Quillmarsh::Platform
