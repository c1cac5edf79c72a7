#pragma once

#include <string>
#include <system_error>

namespace Quillmarsh::Platform::Win32 {

/// The category of GetLastError() codes, whose messages are the system's own
/// words (FormatMessageW) in UTF-8.
const std::error_category& ErrorCategory();

/// Throws std::system_error for code with what, e.g. "cannot open file 'x'".
[[noreturn]] void ThrowError(unsigned long code, const std::string& what);
/// The same for the calling thread's GetLastError().
[[noreturn]] void ThrowLastError(const std::string& what);

}  // namespace Quillmarsh::Platform::Win32
