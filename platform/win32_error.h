#pragma once

#include <string>
#include <system_error>

namespace Quillmarsh::Platform::Win32 {

/// The category of GetLastError() codes, whose messages are the system's own
/// words (FormatMessageW) in UTF-8.
const std::error_category& ErrorCategory();

/// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a
/// directory", which MinGW-w64's headers do not declare.
inline constexpr unsigned long ErrorDirectoryNotSupported = 336;

/// Throws std::system_error for code with what, e.g. "cannot open file 'x'".
[[noreturn]] void ThrowError(unsigned long code, const std::string& what);
/// The same for the calling thread's GetLastError().
[[noreturn]] void ThrowLastError(const std::string& what);

}  // namespace Quillmarsh::Platform::Win32
