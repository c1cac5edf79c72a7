#include "platform/win32_text.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace Quillmarsh::Platform::Win32 {

std::wstring ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) throw std::length_error("text too long for UTF-16 conversion");
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) throw std::length_error("text too long for UTF-8 conversion");
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring FilePath(const std::filesystem::path& path) {
  std::wstring wide = path.wstring();
  // CreateDirectoryW's limit is the lowest: MAX_PATH less room for an 8.3 name.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;
  if (wide.size() < kClassicLimit || wide.starts_with(L"\\\\?\\")) return wide;
  // Under the prefix nothing is normalised for us: no "." or "..", no "/".
  wide = std::filesystem::absolute(path).lexically_normal().make_preferred().wstring();
  if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

}  // namespace Quillmarsh::Platform::Win32
