#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Platform::Win32 {

/// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::wstring ToUtf16(std::string_view text);
/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

/// The full form of path as GetFullPathNameW gives it: absolute, "." and ".."
/// resolved, "/" made "\\", without the \\?\ prefix. A path that already
/// has the prefix, or that GetFullPathNameW refuses, comes back as it was.
std::wstring FullPathName(const std::filesystem::path& path);

/// The path as the wide Win32 file functions take it: its full form under the
/// \\?\ prefix (\\?\UNC\ for a share), whatever its length, so that no call
/// meets the classic MAX_PATH limit and every call means the same file.
std::wstring FilePath(const std::filesystem::path& path);

}  // namespace Quillmarsh::Platform::Win32
