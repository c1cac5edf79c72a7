#pragma once

// Helpers of the end-to-end suites, which run the real executable.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/process_runner.h"

namespace Quillmarsh::Testing {

/// The updater under test: ctest's QUILL_UPDATER_EXE, else the one built beside.
inline std::filesystem::path UpdaterExecutable() {
  if (const char* path = std::getenv("QUILL_UPDATER_EXE")) return path;
  return QUILL_UPDATER_EXE_DEFAULT;
}

/// The file's digest as the system's sha256sum gives it.
inline std::string Sha256Of(const std::filesystem::path& file) {
  const auto result = RunProcess("/usr/bin/sha256sum", {file.string()}, "", file.parent_path());
  return result.Output.substr(0, 64);
}

/// Every file and folder below folder, relative to it, sorted; none when it is missing.
inline std::vector<std::string> ListFiles(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

/// The lines of the installation's one log file, in order, without their time
/// stamps; none unless there is exactly one log file.
inline std::vector<std::string> LoggedTexts(const std::filesystem::path& install) {
  std::vector<std::string> texts;
  const std::vector<std::string> logs = ListFiles(install / "Logs");
  if (logs.size() != 1) return texts;
  std::istringstream lines(ReadFile(install / "Logs" / logs[0]));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t text = line.find("] $\" ");
    if (text == std::string::npos || !line.ends_with("\"\r")) continue;
    texts.push_back(line.substr(text + 5, line.size() - text - 7));
  }
  return texts;
}

}  // namespace Quillmarsh::Testing
