#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_replace.h"
#include "platform/utf8_path.h"
#include "shared/text/ascii.h"
#include "updater/program.h"
#include "updater/support/existence_checks.h"

namespace fs = std::filesystem;
using Quillmarsh::Platform::PathFromUtf8;
using Quillmarsh::Platform::Utf8FromPath;
using Quillmarsh::Shared::Text::EqualsAsciiIgnoreCase;
using Quillmarsh::Shared::Text::StartsWithAsciiIgnoreCase;
using Quillmarsh::Updater::ExistsAsFile;

namespace {

struct CopyCounts {
  std::size_t Copied = 0;
  std::size_t Skipped = 0;
  std::size_t Added = 0;
  std::size_t Overwritten = 0;
  std::size_t Failed = 0;
  bool UpdaterStaged = false;
  bool BrindlecoveSeen = false;
};

// Every file of the tree, taken in full before anything is copied so the
// copy cannot feed its own walk. Folders are not listed and symbolic links to
// folders are not entered.
std::vector<fs::path> ListFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(entry.path());
  }
  return files;
}

// The full form of the folder without a trailing separator, so paths below it
// come out relative as plain downward paths.
fs::path FullFolderPath(const std::string& folder) {
  fs::path full = fs::absolute(PathFromUtf8(folder)).lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  return full;
}

// Whether a destination lies in the backup folder or below it, by identity,
// so that a folder link or another letter case leading there is caught too.
// The restore trusts what it finds there, so the copy must never put a file
// of the package in it. Each folder of the package is examined once.
class BackupFolderGuard {
 public:
  BackupFolderGuard(fs::path targetDir, fs::path backupFolder)
      : targetDir_(std::move(targetDir)), backupFolder_(std::move(backupFolder)) {}

  bool Holds(const fs::path& relative) {
    // The walk mostly takes the files of one folder one after another.
    const fs::path folder = relative.parent_path();
    if (folder != lastFolder_) {
      lastAnswer_ = InBackupFolder(folder);
      lastFolder_ = folder;
    }
    return lastAnswer_;
  }

 private:
  bool InBackupFolder(const fs::path& relativeFolder) {
    fs::path prefix;
    bool inside = false;
    for (const fs::path& name : relativeFolder) {
      prefix /= name;
      const auto [known, added] = known_.try_emplace(Utf8FromPath(prefix), false);
      if (added) {
        std::error_code error;  // a folder that cannot be examined is no backup folder
        known->second =
            inside || (fs::equivalent(targetDir_ / prefix, backupFolder_, error) && !error);
      }
      inside = known->second;
    }
    return inside;
  }

  fs::path targetDir_;
  fs::path backupFolder_;
  std::unordered_map<std::string, bool> known_;
  fs::path lastFolder_;
  bool lastAnswer_ = false;
};

}  // namespace

bool Program::IsBrindlecoveRelativePath(std::string_view relativePath) {
  static constexpr std::string_view kPrefix = "Skins\\Brindlecove\\";
  std::string path(relativePath.substr(0, std::min(relativePath.size(), kPrefix.size())));
  std::replace(path.begin(), path.end(), '/', '\\');
  return StartsWithAsciiIgnoreCase(path, kPrefix);
}

bool Program::CopyFiles(const std::string& sourceDir, const std::string& targetDir,
                        bool overwriteBrindlecoveFiles) {
  CopyCounts counts;
  std::size_t listed = 0;
  try {
    const fs::path source = FullFolderPath(sourceDir);
    const std::vector<fs::path> files = ListFiles(source);
    listed = files.size();
    const fs::path target = PathFromUtf8(targetDir);
    BackupFolderGuard backupFolder(target, target / BackupFolderName);

    for (const fs::path& file : files) {
      fs::path relative = file.lexically_relative(source);
      if (EqualsAsciiIgnoreCase(Utf8FromPath(relative.filename()), UpdaterFileName)) {
        // The running updater cannot replace itself; it takes the new one
        // from the staged name at its next start.
        relative = relative.parent_path() / StagedUpdaterFileName;
        counts.UpdaterStaged = true;
      }
      const fs::path destination = target / relative;
      const bool existed = ExistsAsFile(destination);
      const bool brindlecove = IsBrindlecoveRelativePath(Utf8FromPath(relative));
      if (brindlecove) counts.BrindlecoveSeen = true;

      if (backupFolder.Holds(relative)) {
        ++counts.Failed;
        LogMessage("Warning: Failed to copy " + Utf8FromPath(relative) + ": '" +
                       Utf8FromPath(destination) +
                       "' lies in the backup folder, which an update never writes",
                   ConsoleColor::Yellow, ConsoleColor::Black);
        continue;
      }

      const fs::path folder = destination.parent_path();
      std::error_code ignored;
      if (!folder.empty() && !fs::is_directory(folder, ignored)) fs::create_directories(folder);
      if (brindlecove && !overwriteBrindlecoveFiles && existed) {
        ++counts.Skipped;
        continue;
      }

      try {
        // The file is renamed into place (or copied under a temporary name
        // and renamed): the old one is never opened, so the destination is
        // wholly old or wholly new whatever goes wrong.
        Quillmarsh::Platform::MoveFileReplacing(file, destination);
      } catch (const std::exception& e) {
        ++counts.Failed;
        LogMessage("Warning: Failed to copy " + Utf8FromPath(relative) + ": " + e.what(),
                   ConsoleColor::Yellow, ConsoleColor::Black);
        continue;
      }
      ++counts.Copied;
      if (brindlecove) ++(existed ? counts.Overwritten : counts.Added);
    }
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to copy files: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
    return false;
  }

  if (counts.UpdaterStaged) {
    LogMessage(std::string(UpdaterFileName) + " was staged as " +
                   std::string(StagedUpdaterFileName) + " for next-launch promotion.",
               ConsoleColor::Cyan, ConsoleColor::Black);
  }
  if (counts.BrindlecoveSeen) {
    LogMessage(std::string("Brindlecove mode: ") +
                   (overwriteBrindlecoveFiles ? "overwrite existing files"
                                              : "keep existing files and add new files") +
                   ".",
               ConsoleColor::Cyan, ConsoleColor::Black);
    LogMessage("Brindlecove results - skipped: " + std::to_string(counts.Skipped) +
                   ", added: " + std::to_string(counts.Added) +
                   ", overwritten: " + std::to_string(counts.Overwritten),
               ConsoleColor::Cyan, ConsoleColor::Black);
  }
  LogMessage("Copied files: " + std::to_string(counts.Copied), ConsoleColor::White,
             ConsoleColor::Black);
  // A file left out would make the installation a mix of two versions, which
  // the caller can only undo by restoring the backup: that is a failure.
  if (counts.Failed != 0) {
    LogMessage("Failed to copy files: " + std::to_string(counts.Failed) + " of " +
                   std::to_string(listed) + " files could not be copied.",
               ConsoleColor::Red, ConsoleColor::Black);
    return false;
  }
  LogMessage("Files copied successfully.", ConsoleColor::Green, ConsoleColor::Black);
  return true;
}
