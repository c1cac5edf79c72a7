#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_copy.h"
#include "shared/text/ascii.h"
#include "updater/program.h"
#include "updater/support/existence_checks.h"

namespace fs = std::filesystem;
using Quillmarsh::Shared::Text::EndsWithAsciiIgnoreCase;

namespace {

// The files directly in folder, sub-folders left out and never entered.
std::vector<fs::path> TopLevelFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_directory()) files.push_back(entry.path());
  }
  return files;
}

// The installation's executables, then its libraries, less the running
// updater: the test is on the end of the full path, so any top-level file
// whose name ends in the updater's name stays out as well.
std::vector<fs::path> BackupSelection(const fs::path& installDir) {
  const std::vector<fs::path> files = TopLevelFiles(installDir);
  std::vector<fs::path> selection;
  for (const std::string_view extension : {".exe", ".dll"}) {
    for (const fs::path& file : files) {
      if (!EndsWithAsciiIgnoreCase(file.filename().string(), extension)) continue;
      if (EndsWithAsciiIgnoreCase(fs::absolute(file).string(), Program::UpdaterFileName)) continue;
      selection.push_back(file);
    }
  }
  return selection;
}

}  // namespace

bool Program::CreateBackup(const std::string& backupDir) {
  try {
    const fs::path backup(backupDir);
    if (fs::is_directory(backup)) fs::remove_all(backup);
    fs::create_directories(backup);

    const std::vector<fs::path> selection = BackupSelection(InstallDir);
    for (const fs::path& file : selection) {
      Quillmarsh::Platform::CopyFile(file, backup / file.filename());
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
    const fs::path backup(backupDir);
    if (!Quillmarsh::Updater::ExistsAsFolder(backup)) {
      LogMessage("Backup directory not found. Cannot restore.", ConsoleColor::Red,
                 ConsoleColor::Black);
      return;
    }
    for (const fs::path& file : TopLevelFiles(backup)) {
      const std::string name = file.filename().string();
      try {
        Quillmarsh::Platform::CopyFile(file, fs::path(InstallDir) / name);
      } catch (const std::exception& e) {
        // One file that cannot be put back must not keep the others from it.
        LogMessage("Failed to restore " + name + ": " + e.what(), ConsoleColor::Red,
                   ConsoleColor::Black);
      }
    }
    LogMessage("Backup restored successfully.", ConsoleColor::Green, ConsoleColor::Black);
  } catch (const std::exception& e) {
    LogMessage(std::string("Error during restore: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
  }
}
