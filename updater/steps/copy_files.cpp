#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "shared/text/ascii.h"
#include "updater/program.h"
#include "updater/support/existence_checks.h"
#include "updater/support/leftovers.h"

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
  return Quillmarsh::Platform::ListFilesBelow(root);
}

// The full form of the folder without a trailing separator, so paths below it
// come out relative as plain downward paths.
fs::path FullFolderPath(const std::string& folder) {
  fs::path full = Quillmarsh::Platform::FullPath(PathFromUtf8(folder));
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
        // A folder that cannot be examined is no backup folder.
        known->second =
            inside || Quillmarsh::Platform::SameFile(targetDir_ / prefix, backupFolder_);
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

// Where a file of the package goes, relative to the installation. The
// running updater cannot replace itself: a new one takes the staged name, and
// the next start promotes it.
fs::path InstalledRelativePath(const fs::path& packageRelative, bool& staged) {
  if (!EqualsAsciiIgnoreCase(Utf8FromPath(packageRelative.filename()), Program::UpdaterFileName)) {
    return packageRelative;
  }
  staged = true;
  return packageRelative.parent_path() / Program::StagedUpdaterFileName;
}

void Warn(const std::string& text) {
  Program::LogMessage(text, Program::ConsoleColor::Yellow, Program::ConsoleColor::Black);
}

void Summary(const std::string& text, Program::ConsoleColor color = Program::ConsoleColor::Cyan) {
  Program::LogMessage(text, color, Program::ConsoleColor::Black);
}

// The package's files put into the installation one by one, with the skin
// rule and the counts the summary reports.
class InstallationCopy {
 public:
  InstallationCopy(const std::string& targetDir, bool overwriteBrindlecoveFiles,
                   std::span<const fs::path> filesWithoutBits)
      : targetDir_(PathFromUtf8(targetDir)),
        overwriteBrindlecoveFiles_(overwriteBrindlecoveFiles),
        backupFolder_(targetDir_, targetDir_ / Program::BackupFolderName),
        filesWithoutBits_(filesWithoutBits.begin(), filesWithoutBits.end()) {}

  /// Every file below sourceDir. Throws on what ends the whole copy: a tree
  /// that cannot be listed or a folder that cannot be made.
  void CopyTree(const std::string& sourceDir) {
    const fs::path source = FullFolderPath(sourceDir);
    const std::vector<fs::path> files = ListFiles(source);
    // The top level goes first, whatever the package holds: a restore
    // killed halfway leaves its temporary files there.
    SweepOnce({});
    listed_ = files.size();
    for (const fs::path& file : files) CopyOne(file, file.lexically_relative(source));
  }

  /// The summary lines; false when any file was left out.
  bool Report() const {
    if (counts_.UpdaterStaged) {
      Summary(std::string(Program::UpdaterFileName) + " was staged as " +
              std::string(Program::StagedUpdaterFileName) + " for next-launch promotion.");
    }
    if (counts_.BrindlecoveSeen) {
      Summary(std::string("Brindlecove mode: ") +
              (overwriteBrindlecoveFiles_ ? "overwrite existing files"
                                          : "keep existing files and add new files") +
              ".");
      Summary("Brindlecove results - skipped: " + std::to_string(counts_.Skipped) +
              ", added: " + std::to_string(counts_.Added) +
              ", overwritten: " + std::to_string(counts_.Overwritten));
    }
    Summary("Copied files: " + std::to_string(counts_.Copied), Program::ConsoleColor::White);
    // A file left out would make the installation a mix of two versions, which
    // the caller can only undo by restoring the backup: that is a failure.
    if (counts_.Failed != 0) {
      Summary("Failed to copy files: " + std::to_string(counts_.Failed) + " of " +
                  std::to_string(listed_) + " files could not be copied.",
              Program::ConsoleColor::Red);
      return false;
    }
    Summary("Files copied successfully.", Program::ConsoleColor::Green);
    return true;
  }

 private:
  void CopyOne(const fs::path& file, const fs::path& packageRelative) {
    const fs::path relative = InstalledRelativePath(packageRelative, counts_.UpdaterStaged);
    const fs::path destination = targetDir_ / relative;
    const bool existed = ExistsAsFile(destination);
    const bool brindlecove = Program::IsBrindlecoveRelativePath(Utf8FromPath(relative));
    if (brindlecove) counts_.BrindlecoveSeen = true;

    if (backupFolder_.Holds(relative)) {
      ++counts_.Failed;
      Warn("Warning: Failed to copy " + Utf8FromPath(relative) + ": '" + Utf8FromPath(destination) +
           "' lies in the backup folder, which an update never writes");
      return;
    }
    MakeFolderFor(destination);
    // The skin rule: in keep mode an installed skin file stays as it is.
    if (brindlecove && !overwriteBrindlecoveFiles_ && existed) {
      ++counts_.Skipped;
      return;
    }
    SweepOnce(relative.parent_path());
    if (!MoveIntoPlace(file, destination, relative, BitsFrom(packageRelative, relative, existed))) {
      return;
    }
    ++counts_.Copied;
    if (brindlecove) ++(existed ? counts_.Overwritten : counts_.Added);
  }

  // Temporary files of a run killed during its copy, in a folder this one is
  // about to write into. Known by its path below the installation, which
  // names each folder one way whatever form the installation's path has.
  void SweepOnce(const fs::path& relativeFolder) {
    if (swept_.insert(Utf8FromPath(relativeFolder)).second) {
      Quillmarsh::Updater::RemoveTemporaryFiles(
          relativeFolder.empty() ? targetDir_ : targetDir_ / relativeFolder);
    }
  }

  // A file whose package recorded no permission bits (one made on Windows)
  // takes those of the installed file it replaces, so that an executable
  // stays one; a staged updater, those of the updater it is to replace.
  fs::path BitsFrom(const fs::path& packageRelative, const fs::path& relative, bool existed) const {
    if (!filesWithoutBits_.contains(packageRelative)) return {};
    return targetDir_ / (existed ? relative : packageRelative);
  }

  static void MakeFolderFor(const fs::path& destination) {
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) Quillmarsh::Platform::CreateFolders(folder);
  }

  // The file is renamed into place (or copied under a temporary name and
  // renamed): the old one is never opened, so the destination is wholly old
  // or wholly new whatever goes wrong. A file that fails is a warning, and
  // the walk goes on.
  bool MoveIntoPlace(const fs::path& file, const fs::path& destination, const fs::path& relative,
                     fs::path bitsFrom) {
    try {
      Quillmarsh::Platform::MoveFileReplacing(file, destination,
                                              {.PermissionsFrom = std::move(bitsFrom)});
      return true;
    } catch (const std::exception& e) {
      ++counts_.Failed;
      Warn("Warning: Failed to copy " + Utf8FromPath(relative) + ": " + e.what());
      Quillmarsh::Updater::WarnIfTemporaryFileLeft(e);
      return false;
    }
  }

  fs::path targetDir_;
  bool overwriteBrindlecoveFiles_;
  BackupFolderGuard backupFolder_;
  std::set<fs::path> filesWithoutBits_;
  std::unordered_set<std::string> swept_;
  CopyCounts counts_;
  std::size_t listed_ = 0;
};

}  // namespace

bool Program::IsBrindlecoveRelativePath(std::string_view relativePath) {
  static constexpr std::string_view kPrefix = "Skins\\Brindlecove\\";
  std::string path(relativePath.substr(0, std::min(relativePath.size(), kPrefix.size())));
  std::replace(path.begin(), path.end(), '/', '\\');
  return StartsWithAsciiIgnoreCase(path, kPrefix);
}

bool Program::CopyFiles(const std::string& sourceDir, const std::string& targetDir,
                        bool overwriteBrindlecoveFiles,
                        std::span<const fs::path> filesWithoutBits) {
  InstallationCopy copy(targetDir, overwriteBrindlecoveFiles, filesWithoutBits);
  try {
    copy.CopyTree(sourceDir);
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to copy files: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
    return false;
  }
  return copy.Report();
}
