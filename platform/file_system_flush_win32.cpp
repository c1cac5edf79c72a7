#include <windows.h>

#include <string>
#include <system_error>

#include "platform/file_system_flush.h"
#include "platform/utf8_path.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

// Flushing a whole volume takes a volume handle, which only an administrator
// may open; so every file below folder is flushed on its own instead. Links
// to folders are not entered: what they lead to is not part of the tree.
void FlushFileSystem(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const auto quoted = [](const fs::path& path) { return "'" + Utf8FromPath(path) + "'"; };
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  if (error) throw std::system_error(error, "cannot open folder " + quoted(folder));
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) throw std::system_error(error, "cannot read folder " + quoted(folder));
    if (!walk->is_regular_file() || walk->is_symlink()) continue;
    const fs::path& file = walk->path();
    const HANDLE handle = CreateFileW(Win32::FilePath(file).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Win32::ThrowLastError("cannot open " + quoted(file));
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!flushed) Win32::ThrowError(code, "cannot flush " + quoted(file));
  }
  if (error) throw std::system_error(error, "cannot read folder " + quoted(folder));
}

}  // namespace Quillmarsh::Platform
