#include <windows.h>

#include "platform/append_file.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

void AppendToFile(const std::filesystem::path& path, std::string_view text) {
  // Append-only access makes every write land at the current end, as
  // O_APPEND does; read and write sharing let another run append meanwhile.
  const HANDLE file = CreateFileW(Win32::FilePath(path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Win32::ThrowLastError("cannot open file '" + path.string() + "'");
  }
  DWORD error = ERROR_SUCCESS;
  while (!text.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), piece, &written, nullptr)) {
      error = GetLastError();
      break;
    }
    if (written == 0) {
      error = ERROR_DISK_FULL;
      break;
    }
    text.remove_prefix(written);
  }
  CloseHandle(file);
  if (error != ERROR_SUCCESS)
    Win32::ThrowError(error, "cannot append to file '" + path.string() + "'");
}

}  // namespace Quillmarsh::Platform
