#include <windows.h>

#include <string>
#include <system_error>

#include "platform/executable_path.h"
#include "platform/win32_error.h"

namespace Quillmarsh::Platform {

std::filesystem::path ExecutablePath() {
  // The path may exceed MAX_PATH; a buffer filled to the brim was too small.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      throw std::filesystem::filesystem_error(
          "cannot find the running executable",
          std::error_code(static_cast<int>(GetLastError()), Win32::ErrorCategory()));
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // A name under the long-path prefix is still the same file; callers print it.
  if (buffer.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + buffer.substr(8);
  if (buffer.starts_with(L"\\\\?\\")) return buffer.substr(4);
  return buffer;
}

}  // namespace Quillmarsh::Platform
