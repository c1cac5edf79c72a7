/*
 * Turns the platform's kind of a path into two yes-or-no tests; anything neither Missing nor
 * Folder counts as a file.
 */
#include "updater/support/existence_checks.h"

#include "platform/file_system.h"

namespace Quillmarsh::Updater {

using Platform::FileKind;

bool ExistsAsFile(const std::filesystem::path& path) {
  const FileKind kind = Platform::KindOf(path);
  return kind != FileKind::Missing && kind != FileKind::Folder;
}

bool ExistsAsFolder(const std::filesystem::path& path) {
  return Platform::KindOf(path) == FileKind::Folder;
}

}  // namespace Quillmarsh::Updater
