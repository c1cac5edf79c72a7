#include "updater/support/leftovers.h"

#include <exception>
#include <system_error>
#include <vector>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "updater/program.h"

namespace Quillmarsh::Updater {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGuidForm = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";

bool IsGuid(std::string_view text) {
  if (text.size() != kGuidForm.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (kGuidForm[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

bool IsGuidBetween(std::string_view name, std::string_view prefix, std::string_view suffix) {
  return name.size() == prefix.size() + kGuidForm.size() + suffix.size() &&
         name.starts_with(prefix) && name.ends_with(suffix) &&
         IsGuid(name.substr(prefix.size(), kGuidForm.size()));
}

// The system's words alone: the warning names the path itself.
std::string ReasonOf(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return system->code().message();
  }
  return error.what();
}

void Warn(const std::string& text) {
  Program::LogMessage(text, Program::ConsoleColor::Yellow, Program::ConsoleColor::Black);
}

/// What becomes of a name in a folder.
enum class Removal {
  Keep,
  /// A file or a link goes; a folder of that name is none of the updater's.
  File,
  /// The name goes with everything below it; links are not entered.
  Tree,
};

// A leftover that cannot be examined or removed must not cost the run its
// update: it is reported, and the next run tries again.
template <typename Choose>
void RemoveNamesIn(const fs::path& folder, Choose choose) {
  std::vector<Platform::FolderEntry> entries;
  try {
    // The empty path names the working folder, where a bare name is written.
    entries = Platform::ListFolder(folder.empty() ? fs::path(".") : folder);
  } catch (const std::exception& e) {
    Warn("Warning: Failed to look for leftovers in " + Platform::Utf8FromPath(folder) + ": " +
         ReasonOf(e));
    return;
  }
  for (const Platform::FolderEntry& entry : entries) {
    const Removal removal = choose(Platform::Utf8FromPath(entry.Path.filename()));
    if (removal == Removal::Keep) continue;
    if (removal == Removal::File && entry.Kind == Platform::FileKind::Folder && !entry.Link) {
      continue;
    }
    try {
      if (removal == Removal::Tree) {
        Platform::RemoveTree(entry.Path);
      } else {
        Platform::RemoveFile(entry.Path);
      }
    } catch (const std::exception& e) {
      WarnAboutLeftover(entry.Path, ReasonOf(e));
    }
  }
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  return IsGuidBetween(name, ".quillmarsh-", ".tmp");
}

bool IsPackageName(std::string_view name) {
  return IsGuidBetween(name, "quillmarsh_update_", ".zip");
}

bool IsExtractionFolderName(std::string_view name) {
  return IsGuidBetween(name, "quillmarsh_extract_", "");
}

void RemoveTemporaryFiles(const fs::path& folder) {
  RemoveNamesIn(folder, [](std::string_view name) {
    return IsTemporaryFileName(name) ? Removal::File : Removal::Keep;
  });
}

void RemoveEarlierDownloads(const fs::path& cacheFolder) {
  RemoveNamesIn(cacheFolder, [](std::string_view name) {
    if (IsPackageName(name)) return Removal::File;
    return IsExtractionFolderName(name) ? Removal::Tree : Removal::Keep;
  });
}

void WarnAboutLeftover(const fs::path& path, const std::string& reason) {
  Warn("Warning: Failed to remove leftover " + Platform::Utf8FromPath(path) + ": " + reason);
}

void WarnIfTemporaryFileLeft(const std::exception& error) {
  if (const auto* left = dynamic_cast<const Platform::TemporaryFileLeftError*>(&error)) {
    WarnAboutLeftover(left->Leftover(), left->Reason());
  }
}

}  // namespace Quillmarsh::Updater
