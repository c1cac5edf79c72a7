#pragma once

#include <filesystem>
#include <vector>

namespace Quillmarsh::Platform {

// The file-system operations the updater needs beyond reading and writing one
// file. Every path may be of any length and relative or absolute; the Windows
// backend hands each to the system in its full \\?\ form. Errors are
// std::system_error with the OS's message and the path concerned.

/// What stands at a path.
enum class FileKind {
  Missing,  // nothing, or nothing that can be examined
  Regular,
  Folder,
  Other,  // a device, pipe or socket
};

/// One name in a folder.
struct FolderEntry {
  std::filesystem::path Path;
  /// What the name leads to, through a link; Missing for a dangling link.
  FileKind Kind = FileKind::Missing;
  /// The name itself is a symbolic link or a junction.
  bool Link = false;
};

/// What path leads to, following links; Missing when it cannot be examined.
/// Never throws.
FileKind KindOf(const std::filesystem::path& path);

/// Whether the name itself exists (a dangling link counts). Never throws.
bool NameExists(const std::filesystem::path& path);

/// Every name directly in folder, in the system's order.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder);

/// Every name below root that does not lead to a folder, at any depth, in the
/// system's order. Links to folders are neither listed nor entered.
std::vector<std::filesystem::path> ListFilesBelow(const std::filesystem::path& root);

/// Creates folder and its missing parents; an existing folder is fine.
void CreateFolders(const std::filesystem::path& folder);

/// Removes the name at path: a file, or a link or junction as itself, never
/// what it leads to. A read-only file is removed all the same, and its other
/// names keep the attribute. Nothing at path is fine. A link that the system
/// opens only as what it leads to (Wine, for a Unix symbolic link to a
/// folder) is refused with an error rather than followed.
void RemoveFile(const std::filesystem::path& path);

/// Removes path and, when it is a folder, everything below it. Links and
/// junctions, at path or below, are removed as themselves and never entered
/// (or refused, as for RemoveFile); read-only files are removed all the same.
/// Nothing at path is fine.
void RemoveTree(const std::filesystem::path& path);

/// The full form of path (absolute, "." and ".." resolved), without reading
/// the file system beyond the working folder.
std::filesystem::path FullPath(const std::filesystem::path& path);

/// Whether both paths lead to one file or folder. Never throws: a path that
/// cannot be examined is no match.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace Quillmarsh::Platform
