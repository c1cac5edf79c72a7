#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quillmarsh::Testing {

struct ProcessResult {
  int ExitCode = -1;
  /// Standard output and standard error together.
  std::string Output;
};

/// Variables to set in a child's environment, or, without a value, to leave
/// out of it; the rest of this process's environment is passed on.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

/// How long a program run by the functions below may take unless told
/// otherwise. One still running then is killed and the call throws, so a hung
/// program fails its test with a message instead of stalling the suite.
inline constexpr std::chrono::milliseconds kProcessTimeLimit = std::chrono::minutes(2);

struct ProcessOptions {
  EnvironmentChanges Environment = {};
  std::chrono::milliseconds TimeLimit = kProcessTimeLimit;
};

/// Runs a program to its end with the given standard input text and working
/// folder, and returns its exit code and what it printed.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         const ProcessOptions& options = {});

/// As RunProcess, but standard output and standard error are a pseudo-terminal
/// (raw, so line ends stay as written), so the program shows its colours;
/// standard input stays the given text, not a terminal, so no key is awaited.
ProcessResult RunProcessOnTerminal(const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const std::string& input,
                                   const std::filesystem::path& workingDirectory);

}  // namespace Quillmarsh::Testing
