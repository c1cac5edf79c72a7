#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

// Every name below is in its full \\?\ form: MinGW's std::filesystem stops at
// MAX_PATH and does not see reparse points, so none of it is used here.

/// A name as the user would write it, for messages.
std::string Quoted(std::wstring_view name) {
  std::wstring shown(name);
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    shown = L"\\\\" + shown.substr(8);
  } else if (name.starts_with(L"\\\\?\\")) {
    shown = shown.substr(4);
  }
  return "'" + Win32::ToUtf8(shown) + "'";
}

/// Where the root of a full name ends: the separator after "X:" or after a
/// share's name. Nothing at or before it is ever created or removed.
std::size_t RootEnd(std::wstring_view name) {
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    const std::size_t server = name.find(L'\\', 8);
    return server == std::wstring_view::npos ? name.size() : name.find(L'\\', server + 1);
  }
  if (name.size() > 5 && name[5] == L':') return 6;
  return 3;
}

/// The full name of path without a separator at its end, which under the
/// prefix would be part of the name; a root keeps its own.
std::wstring NameOf(const fs::path& path) {
  std::wstring name = Win32::FilePath(path);
  while (name.size() > RootEnd(name) + 1 && name.back() == L'\\') name.pop_back();
  return name;
}

std::wstring Joined(const std::wstring& folder, std::wstring_view name) {
  std::wstring joined = folder;
  if (!joined.ends_with(L'\\')) joined += L'\\';
  joined += name;
  return joined;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
/// A folder that may be entered: no link, junction or mount point, which
/// lead somewhere else.
bool IsPlainFolder(DWORD attributes) { return IsFolder(attributes) && !IsReparsePoint(attributes); }

FileKind KindOfAttributes(DWORD attributes) {
  if (IsFolder(attributes)) return FileKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::Other;
  return FileKind::Regular;
}

/// What a reparse point leads to. Opened for its attributes alone, which
/// denies no share and cannot block.
FileKind KindThroughLink(const std::wstring& name) {
  const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::Missing;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (!known) return FileKind::Missing;
  if (IsFolder(information.dwFileAttributes)) return FileKind::Folder;
  return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

FileKind KindOfName(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
  return IsReparsePoint(attributes) ? KindThroughLink(name) : KindOfAttributes(attributes);
}

struct RawEntry {
  std::wstring Name;
  DWORD Attributes = 0;
  /// The reparse tag when Attributes has FILE_ATTRIBUTE_REPARSE_POINT.
  DWORD Tag = 0;
};

/// The names in a folder, less "." and "..". A link or junction given as
/// folder is read through, as the caller named it.
std::vector<RawEntry> ReadFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(Joined(folder, L"*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<RawEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The folder is there but holds nothing, not even "." (a drive's root).
    if (error == ERROR_FILE_NOT_FOUND && KindOfName(folder) == FileKind::Folder) return entries;
    Win32::ThrowError(error, "cannot open folder " + Quoted(folder));
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({std::wstring(name), data.dwFileAttributes, data.dwReserved0});
  } while (FindNextFileW(find, &data));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES)
    Win32::ThrowError(error, "cannot read folder " + Quoted(folder));
  return entries;
}

/// The attributes a program may set; the others describe the file.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool SetAttributes(HANDLE handle, DWORD attributes) {
  // Times of zero leave them as they are.
  FILE_BASIC_INFO basic{};
  attributes &= kSettableAttributes;
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

/// Removes name through a handle of the name itself, never of what it
/// leads to. Windows refuses to delete a read-only file, and the attribute
/// belongs to the file, not to this one of its names: a file with other names
/// (the restore links backup files into the installation) keeps it for them.
/// So it is cleared through the handle, the name is marked for deletion, and
/// the attribute is given back before the handle closes and the name goes.
void RemoveThroughHandle(const std::wstring& name, bool link) {
  const HANDLE handle =
      CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Win32::ThrowLastError("cannot remove " + Quoted(name));
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    Win32::ThrowError(error, "cannot remove " + Quoted(name));
  }
  // A system that opens a link only as what it leads to (Wine, for a Unix
  // symbolic link) would delete that instead.
  if (link && !IsReparsePoint(information.dwFileAttributes)) {
    CloseHandle(handle);
    Win32::ThrowError(ERROR_NOT_SUPPORTED, "cannot remove the link " + Quoted(name) + " itself");
  }
  const DWORD attributes = information.dwFileAttributes;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetAttributes(handle, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    Win32::ThrowError(error, "cannot remove " + Quoted(name));
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const bool marked =
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  const DWORD error = GetLastError();
  const bool giveBack = readOnly && (!marked || information.nNumberOfLinks > 1);
  const bool restored = !giveBack || SetAttributes(handle, attributes);
  const DWORD restoreError = GetLastError();
  CloseHandle(handle);
  if (!marked) Win32::ThrowError(error, "cannot remove " + Quoted(name));
  if (!restored) {
    Win32::ThrowError(restoreError,
                      "cannot keep the read-only attribute of the other names of " + Quoted(name));
  }
}

/// Removes one name that is not a plain folder with something in it: a
/// file, a link or junction as itself, or an empty folder.
void RemoveName(const std::wstring& name, DWORD attributes) {
  if (IsReparsePoint(attributes)) return RemoveThroughHandle(name, true);
  if (IsFolder(attributes)) {
    if (!RemoveDirectoryW(name.c_str())) Win32::ThrowLastError("cannot remove " + Quoted(name));
    return;
  }
  if (DeleteFileW(name.c_str())) return;
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return RemoveThroughHandle(name, false);
  }
  Win32::ThrowError(error, "cannot remove " + Quoted(name));
}

/// The attributes of a name about to be removed; nothing when no such name
/// exists, which leaves nothing to do.
std::optional<DWORD> AttributesToRemove(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
  const DWORD error = GetLastError();
  if (IsMissing(error)) return std::nullopt;
  Win32::ThrowError(error, "cannot remove " + Quoted(name));
}

}  // namespace

FileKind KindOf(const fs::path& path) { return KindOfName(NameOf(path)); }

bool NameExists(const fs::path& path) {
  return GetFileAttributesW(NameOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<FolderEntry> ListFolder(const fs::path& folder) {
  const std::wstring name = NameOf(folder);
  std::vector<FolderEntry> entries;
  for (const RawEntry& entry : ReadFolder(name)) {
    const bool reparse = IsReparsePoint(entry.Attributes);
    entries.push_back({
        .Path = folder / entry.Name,
        .Kind = reparse ? KindThroughLink(Joined(name, entry.Name))
                        : KindOfAttributes(entry.Attributes),
        // Other reparse points (placeholders of cloud files, deduplicated
        // files) are the files themselves. Wine gives its links no tag.
        .Link = reparse && (entry.Tag == 0 || IsReparseTagNameSurrogate(entry.Tag)),
    });
  }
  return entries;
}

// Iterative, so that no depth of folders can exhaust the stack.
std::vector<fs::path> ListFilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  std::vector<std::pair<fs::path, std::wstring>> pending{{root, NameOf(root)}};
  while (!pending.empty()) {
    const auto [folder, name] = std::move(pending.back());
    pending.pop_back();
    std::vector<std::pair<fs::path, std::wstring>> below;
    for (const RawEntry& entry : ReadFolder(name)) {
      std::wstring child = Joined(name, entry.Name);
      if (IsPlainFolder(entry.Attributes)) {
        below.emplace_back(folder / entry.Name, std::move(child));
      } else if (!IsReparsePoint(entry.Attributes) || KindThroughLink(child) != FileKind::Folder) {
        files.push_back(folder / entry.Name);
      }
    }
    // The first folder found is the next one read.
    pending.insert(pending.end(), std::make_move_iterator(below.rbegin()),
                   std::make_move_iterator(below.rend()));
  }
  return files;
}

void CreateFolders(const fs::path& folder) {
  const std::wstring name = NameOf(folder);
  // Up from the folder to the first name that exists, then down again.
  std::vector<std::wstring> missing;
  for (std::wstring at = name;;) {
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A link to a folder serves as the folder.
      if (KindOfName(at) != FileKind::Folder) {
        Win32::ThrowError(ERROR_ALREADY_EXISTS, "cannot create folder " + Quoted(at));
      }
      break;
    }
    const DWORD error = GetLastError();
    if (!IsMissing(error)) Win32::ThrowError(error, "cannot create folder " + Quoted(at));
    missing.push_back(at);
    const std::size_t cut = at.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut <= RootEnd(at)) break;
    at.resize(cut);
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (CreateDirectoryW(at->c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    // Another process may have made it meanwhile.
    if (error == ERROR_ALREADY_EXISTS && KindOfName(*at) == FileKind::Folder) continue;
    Win32::ThrowError(error, "cannot create folder " + Quoted(*at));
  }
}

void RemoveFile(const fs::path& path) {
  const std::wstring name = NameOf(path);
  if (const std::optional<DWORD> attributes = AttributesToRemove(name)) {
    RemoveName(name, *attributes);
  }
}

// Iterative, depth first: a folder goes once everything in it has gone.
void RemoveTree(const fs::path& path) {
  const std::wstring root = NameOf(path);
  const std::optional<DWORD> attributes = AttributesToRemove(root);
  if (!attributes) return;
  if (!IsPlainFolder(*attributes)) return RemoveName(root, *attributes);

  struct Pending {
    std::wstring Name;
    bool Emptied = false;
  };
  std::vector<Pending> pending{{root}};
  while (!pending.empty()) {
    if (pending.back().Emptied) {
      RemoveName(pending.back().Name, FILE_ATTRIBUTE_DIRECTORY);
      pending.pop_back();
      continue;
    }
    pending.back().Emptied = true;
    const std::wstring folder = pending.back().Name;
    for (const RawEntry& entry : ReadFolder(folder)) {
      std::wstring child = Joined(folder, entry.Name);
      if (IsPlainFolder(entry.Attributes)) {
        pending.push_back({std::move(child)});
      } else {
        RemoveName(child, entry.Attributes);
      }
    }
  }
}

fs::path FullPath(const fs::path& path) { return fs::path(Win32::FullPathName(path)); }

bool SameFile(const fs::path& a, const fs::path& b) {
  const std::optional<FileIdentity> first = IdentifyFile(a);
  const std::optional<FileIdentity> second = IdentifyFile(b);
  return first && second && first->Device == second->Device &&
         first->FileIndex == second->FileIndex;
}

}  // namespace Quillmarsh::Platform
