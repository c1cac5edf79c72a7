/*
 * Fills a FileIdentity from a handle opened for attributes alone, with links followed. The volume
 * serial number and 64-bit file index name the file, the size joins two 32-bit halves, and the
 * times come from the basic information.
 */
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {
namespace {

// FILETIME and FILE_BASIC_INFO count 100-nanosecond ticks.
std::int64_t Nanoseconds(LARGE_INTEGER ticks) {
  // A count of 3 ticks gives 300 nanoseconds.
  return static_cast<std::int64_t>(ticks.QuadPart) * 100;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  // Attributes only: no share is denied to anyone and nothing can block.
  const HANDLE handle = CreateFileW(Win32::FilePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO times;
  // Both queries must succeed, and the second is asked only when the first did.
  const bool known = GetFileInformationByHandle(handle, &information) &&
                     GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times);
  // The handle is closed before either outcome is returned, so neither path leaves it open.
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{
      .Device = information.dwVolumeSerialNumber,
      .FileIndex = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                   information.nFileIndexLow,
      .Size =
          (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
      .ModifiedNanoseconds = Nanoseconds(times.LastWriteTime),
      .ChangedNanoseconds = Nanoseconds(times.ChangeTime),
  };
}

}  // namespace Quillmarsh::Platform
