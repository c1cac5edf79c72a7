#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/file_system_flush.h"
#include "platform/utf8_path.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

// Flushing a whole volume takes a volume handle, which only an administrator
// may open; so every file below folder is flushed on its own instead. Links
// to folders are not entered and links to files are not followed: what they
// lead to is not part of the tree.
void FlushFileSystem(const std::filesystem::path& folder) {
  const auto quoted = [](const std::filesystem::path& path) {
    return "'" + Utf8FromPath(path) + "'";
  };
  for (const std::filesystem::path& file : ListFilesBelow(folder)) {
    const std::wstring name = Win32::FilePath(file);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      continue;
    }
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Win32::ThrowLastError("cannot open " + quoted(file));
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!flushed) Win32::ThrowError(code, "cannot flush " + quoted(file));
  }
}

}  // namespace Quillmarsh::Platform
