#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/guid.h"
#include "platform/utf8_path.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

std::string Quoted(const fs::path& path) { return "'" + Utf8FromPath(path) + "'"; }

/// A temporary name beside a destination, removed when it goes out of scope
/// unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(const fs::path& destination)
      : name_(destination.parent_path() / (".quillmarsh-" + NewGuid() + ".tmp")),
        path_(Win32::FilePath(name_)) {}
  // CopyFileExW gives the copy the source's read-only attribute, which
  // DeleteFileW refuses; the seam clears it first.
  ~TemporaryName() {
    if (!owned_) return;
    try {
      RemoveFile(name_);
    } catch (const std::exception&) {
      // The failure that ended the replacement is the one the caller reports.
    }
  }

  /// Called from the handler of failure: removes the name and rethrows; a
  /// name that cannot be removed is named in what is thrown instead, so that
  /// the caller can tell of it.
  [[noreturn]] void RemoveAfter(const std::system_error& failure) {
    if (owned_) {
      owned_ = false;
      // The copy may have failed before it made the name, which is fine.
      try {
        RemoveFile(name_);
      } catch (const std::system_error& error) {
        throw TemporaryFileLeftError(failure, name_, error.code().message());
      }
    }
    throw;
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const wchar_t* path() const { return path_.c_str(); }
  /// From now on the name may exist and is this object's to remove.
  void Own() { owned_ = true; }
  void Release() { owned_ = false; }

 private:
  fs::path name_;  // as the caller named it, for messages
  std::wstring path_;
  bool owned_ = false;
};

/// What a name stands for, read without opening the file for reading or
/// writing: an open for attributes alone neither blocks nor needs a share.
struct FileIdentity {
  DWORD Attributes = 0;
  DWORD Type = FILE_TYPE_UNKNOWN;
  DWORD Volume = 0;
  ULONGLONG Index = 0;

  bool Folder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool SameFile(const FileIdentity& other) const {
    return Volume == other.Volume && Index == other.Index;
  }
};

/// The file at path, following links; nullopt with GetLastError() set when
/// there is none or it cannot be examined.
std::optional<FileIdentity> Examine(const fs::path& path, bool followLinks = true) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = CreateFileW(Win32::FilePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  const DWORD error = GetLastError();
  identity.Type = GetFileType(handle);
  CloseHandle(handle);
  if (!known) {
    SetLastError(error);
    return std::nullopt;
  }
  identity.Attributes = information.dwFileAttributes;
  identity.Volume = information.dwVolumeSerialNumber;
  identity.Index =
      (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return identity;
}

void RefuseFolderAt(const fs::path& destination) {
  // A link to a folder counts as the folder: it is the user's choice of
  // where that folder lives.
  const std::optional<FileIdentity> at = Examine(destination);
  if (at && at->Folder()) {
    Win32::ThrowError(Win32::ErrorDirectoryNotSupported, "cannot replace " + Quoted(destination));
  }
}

FileIdentity ExamineSource(const fs::path& source) {
  const std::optional<FileIdentity> from = Examine(source);
  if (!from) Win32::ThrowLastError("cannot open " + Quoted(source));
  if (from->Folder()) {
    Win32::ThrowError(Win32::ErrorDirectoryNotSupported, "cannot copy " + Quoted(source));
  }
  if (from->Type != FILE_TYPE_DISK) {
    Win32::ThrowError(ERROR_INVALID_PARAMETER,
                      "cannot copy " + Quoted(source) + ", which is not a regular file");
  }
  return *from;
}

bool IsLink(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(Win32::FilePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void RenameOver(TemporaryName& temporary, const fs::path& destination) {
  if (!MoveFileExW(temporary.path(), Win32::FilePath(destination).c_str(), kReplaceFlags)) {
    Win32::ThrowLastError("cannot replace " + Quoted(destination));
  }
  temporary.Release();
}

void RenameReplacing(const fs::path& source, const fs::path& destination) {
  if (!MoveFileExW(Win32::FilePath(source).c_str(), Win32::FilePath(destination).c_str(),
                   kReplaceFlags)) {
    Win32::ThrowLastError("cannot replace " + Quoted(destination));
  }
}

}  // namespace

void CopyFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  const FileIdentity from = ExamineSource(source);
  const std::optional<FileIdentity> to = Examine(destination);
  if (to && to->SameFile(from)) {
    Win32::ThrowError(ERROR_INVALID_PARAMETER, "cannot copy " + Quoted(source) + " onto itself");
  }

  TemporaryName temporary(destination);
  // The fresh name cannot exist yet, so whatever stands there after a failed
  // copy is a part of this one.
  temporary.Own();
  try {
    if (!CopyFileExW(Win32::FilePath(source).c_str(), temporary.path(), nullptr, nullptr, nullptr,
                     COPY_FILE_FAIL_IF_EXISTS)) {
      Win32::ThrowLastError("cannot copy " + Quoted(source) + " to " + Quoted(destination));
    }
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

void MoveFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  ExamineSource(source);
  // A link would be moved as the link itself; its content travels by copy.
  if (!IsLink(source)) {
    if (MoveFileExW(Win32::FilePath(source).c_str(), Win32::FilePath(destination).c_str(),
                    kReplaceFlags)) {
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_SAME_DEVICE) {
      Win32::ThrowError(error, "cannot replace " + Quoted(destination));
    }
  }
  // Another volume: the content travels by copy and source stays.
  CopyFileReplacing(source, destination);
}

// Windows keeps no permission bits to carry over.
void MoveFileReplacing(const fs::path& source, const fs::path& destination, const MoveOptions&) {
  MoveFileReplacing(source, destination);
}

void LinkFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  const FileIdentity from = ExamineSource(source);
  // A hard link to a link would put the link itself at destination.
  if (IsLink(source)) return CopyFileReplacing(source, destination);
  // Renaming a file over another name of itself would leave both names.
  const std::optional<FileIdentity> to = Examine(destination, false);
  if (to && to->SameFile(from)) return;

  TemporaryName temporary(destination);
  if (!CreateHardLinkW(temporary.path(), Win32::FilePath(source).c_str(), nullptr)) {
    const DWORD error = GetLastError();
    // No room for one more name: the file itself goes, which needs none.
    if (error == ERROR_DISK_FULL || error == ERROR_TOO_MANY_LINKS) {
      return RenameReplacing(source, destination);
    }
    // Another volume, or a file system without hard links (FAT, some shares).
    if (error == ERROR_NOT_SAME_DEVICE || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_NOT_SUPPORTED || error == ERROR_ACCESS_DENIED) {
      return CopyFileReplacing(source, destination);
    }
    Win32::ThrowError(error, "cannot write " + Quoted(destination));
  }
  temporary.Own();
  try {
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

}  // namespace Quillmarsh::Platform
