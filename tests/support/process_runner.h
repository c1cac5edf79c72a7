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

}  // namespace Quillmarsh::Testing
