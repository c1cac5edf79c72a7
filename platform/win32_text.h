#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Platform::Win32 {

/// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::wstring ToUtf16(std::string_view text);
/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

/// The path as the wide Win32 file functions take it. A path too long for
/// the classic limit is made absolute and given the \\?\ prefix, under which
/// Windows takes up to 32767 characters.
std::wstring FilePath(const std::filesystem::path& path);

}  // namespace Quillmarsh::Platform::Win32
