#include <system_error>

#include "platform/file_system.h"

namespace Quillmarsh::Platform {

namespace fs = std::filesystem;

namespace {

FileKind KindOfStatus(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::regular:
      return FileKind::Regular;
    case fs::file_type::directory:
      return FileKind::Folder;
    case fs::file_type::not_found:
    case fs::file_type::none:
    case fs::file_type::unknown:
      return FileKind::Missing;
    default:
      return FileKind::Other;
  }
}

}  // namespace

// libstdc++'s std::filesystem serves here as it is: POSIX has no path limit
// of its own short of PATH_MAX per call, and its walks and remove_all never
// follow symbolic links.

FileKind KindOf(const fs::path& path) {
  std::error_code error;
  return KindOfStatus(fs::status(path, error));
}

bool NameExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::vector<FolderEntry> ListFolder(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    entries.push_back({entry.path(), KindOfStatus(entry.status(error)), entry.is_symlink(error)});
  }
  return entries;
}

std::vector<fs::path> ListFilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(entry.path());
  }
  return files;
}

// The throwing forms, whose filesystem_error names the operation, the OS's
// reason and the path.
void CreateFolders(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) fs::create_directories(folder);
}

void RemoveFile(const fs::path& path) {
  if (NameExists(path)) fs::remove(path);
}

void RemoveTree(const fs::path& path) {
  if (NameExists(path)) fs::remove_all(path);
}

fs::path FullPath(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

}  // namespace Quillmarsh::Platform
