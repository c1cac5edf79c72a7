/*
 * Converts text between UTF-8 and UTF-16, and turns paths into full and \\?\-prefixed forms for
 * the wide Win32 file calls. Each conversion first asks the system for the output length, then
 * converts into a string of exactly that size.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace Quillmarsh::Platform::Win32 {

std::wstring ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  // The conversion calls count characters in int.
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

std::wstring FullPathName(const std::filesystem::path& path) {
  const std::wstring wide = path.wstring();
  if (wide.empty() || wide.starts_with(L"\\\\?\\")) return wide;
  // The working folder may change between the two calls, so the size asked
  // for is asked again until the name fits.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // If the call fails, the path comes back unchanged.
    if (length == 0) return wide;
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed with it. A 300-character name first returns 301 against 260, then
    // 300 against 301.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

std::wstring FilePath(const std::filesystem::path& path) {
  const std::wstring full = FullPathName(path);
  // Already a name in the object namespace (\\?\, or \\.\ for a device).
  if (full.empty() || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  // Example: \\server\share\x becomes \\?\UNC\server\share\x, while C:\x becomes \\?\C:\x.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace Quillmarsh::Platform::Win32
