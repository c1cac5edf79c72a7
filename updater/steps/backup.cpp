#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/utf8_path.h"
#include "shared/text/ascii.h"
#include "updater/program.h"
#include "updater/support/existence_checks.h"
#include "updater/support/leftovers.h"

namespace fs = std::filesystem;
using Quillmarsh::Platform::FileKind;
using Quillmarsh::Platform::FolderEntry;
using Quillmarsh::Platform::PathFromUtf8;
using Quillmarsh::Platform::Utf8FromPath;
using Quillmarsh::Shared::Text::EndsWithAsciiIgnoreCase;

namespace {

// The installation's executables, then its libraries, less the running
// updater: the test is on the end of the full path, so any top-level file
// whose name ends in the updater's name stays out as well. Only regular files
// count (a link to one is read through): a pipe or device named like a
// library is never opened, so it cannot hold the backup up.
std::vector<fs::path> BackupSelection(const fs::path& installDir) {
  const std::vector<FolderEntry> entries = Quillmarsh::Platform::ListFolder(installDir);
  std::vector<fs::path> selection;
  for (const std::string_view extension : {".exe", ".dll"}) {
    for (const FolderEntry& entry : entries) {
      const fs::path& file = entry.Path;
      if (!EndsWithAsciiIgnoreCase(Utf8FromPath(file.filename()), extension)) continue;
      if (EndsWithAsciiIgnoreCase(Utf8FromPath(Quillmarsh::Platform::FullPath(file)),
                                  Program::UpdaterFileName))
        continue;
      if (entry.Kind != FileKind::Regular) continue;
      selection.push_back(file);
    }
  }
  return selection;
}

// The backup's files: it holds only regular files of its own making, so
// anything else in it is not part of the backup.
std::vector<fs::path> BackupFiles(const fs::path& backup) {
  std::vector<fs::path> files;
  for (const FolderEntry& entry : Quillmarsh::Platform::ListFolder(backup)) {
    if (entry.Kind == FileKind::Regular && !entry.Link) files.push_back(entry.Path);
  }
  return files;
}

// As much of the file as fills buffer, fewer bytes only at its end.
std::size_t ReadFull(Quillmarsh::Platform::InputFile& file, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::size_t count = file.Read(buffer.subspan(filled));
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

bool SameContent(const fs::path& a, const fs::path& b) {
  Quillmarsh::Platform::InputFile first(a);
  Quillmarsh::Platform::InputFile second(b);
  std::vector<std::byte> left(64 * 1024);
  std::vector<std::byte> right(left.size());
  for (;;) {
    const std::size_t count = ReadFull(first, left);
    if (ReadFull(second, right) != count) return false;
    if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count),
                    right.begin())) {
      return false;
    }
    if (count < left.size()) return true;
  }
}

// A file the failed copy never replaced (held open, bind-mounted) is as it
// was, and needs no writing, which might fail for the same reason. Only a
// regular file is read, so a pipe put in its place cannot hold the restore
// up; one that cannot be read is written back as usual.
bool AlreadyRestored(const fs::path& backupFile, const fs::path& installed) {
  if (Quillmarsh::Platform::SameFile(backupFile, installed)) return true;
  if (Quillmarsh::Platform::KindOf(installed) != FileKind::Regular) return false;
  try {
    return SameContent(backupFile, installed);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool Program::CreateBackup(const std::string& backupDir) {
  try {
    const fs::path backup = PathFromUtf8(backupDir);
    if (Quillmarsh::Updater::ExistsAsFolder(backup)) Quillmarsh::Platform::RemoveTree(backup);
    Quillmarsh::Platform::CreateFolders(backup);

    const std::vector<fs::path> selection = BackupSelection(PathFromUtf8(InstallDir));
    for (const fs::path& file : selection) {
      // Written under a temporary name first: an interrupted backup leaves no
      // cut file that a restore would take for the original.
      Quillmarsh::Platform::CopyFileReplacing(file, backup / file.filename());
    }
    LogMessage("Backup created with " + std::to_string(selection.size()) + " files.",
               ConsoleColor::White, ConsoleColor::Black);
    return true;
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to create backup: ") + e.what(), ConsoleColor::White,
               ConsoleColor::Black);
    return false;
  }
}

void Program::RestoreBackup(const std::string& backupDir) {
  try {
    const fs::path backup = PathFromUtf8(backupDir);
    if (!Quillmarsh::Updater::ExistsAsFolder(backup)) {
      LogMessage("Backup directory not found. Cannot restore.", ConsoleColor::Red,
                 ConsoleColor::Black);
      return;
    }
    const std::vector<fs::path> files = BackupFiles(backup);
    const fs::path installDir = PathFromUtf8(InstallDir);
    // A restore killed halfway leaves its temporary files here.
    Quillmarsh::Updater::RemoveTemporaryFiles(installDir);
    std::size_t failed = 0;
    for (const fs::path& file : files) {
      const std::string name = Utf8FromPath(file.filename());
      const fs::path installed = installDir / file.filename();
      try {
        if (AlreadyRestored(file, installed)) continue;
        // Linked, not copied, where the file system allows: a restore then
        // needs no free space, and the backup keeps its files.
        Quillmarsh::Platform::LinkFileReplacing(file, installed);
      } catch (const std::exception& e) {
        // One file that cannot be put back must not keep the others from it.
        ++failed;
        LogMessage("Failed to restore " + name + ": " + e.what(), ConsoleColor::Red,
                   ConsoleColor::Black);
        Quillmarsh::Updater::WarnIfTemporaryFileLeft(e);
      }
    }
    if (failed == 0) {
      LogMessage("Backup restored successfully.", ConsoleColor::Green, ConsoleColor::Black);
    } else {
      LogMessage("Failed to restore backup: " + std::to_string(failed) + " of " +
                     std::to_string(files.size()) + " files could not be restored.",
                 ConsoleColor::Red, ConsoleColor::Black);
    }
  } catch (const std::exception& e) {
    LogMessage(std::string("Error during restore: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
  }
}
