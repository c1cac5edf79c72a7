#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Quillmarsh::Testing {

struct ProcessResult {
  int ExitCode = -1;
  /// Standard output and standard error together.
  std::string Output;
};

/// Runs a program to its end with the given standard input text and working
/// folder, and returns its exit code and what it printed.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory);

/// As RunProcess, but standard output and standard error are a pseudo-terminal
/// (raw, so line ends stay as written), so the program shows its colours;
/// standard input stays the given text, not a terminal, so no key is awaited.
ProcessResult RunProcessOnTerminal(const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const std::string& input,
                                   const std::filesystem::path& workingDirectory);

}  // namespace Quillmarsh::Testing
