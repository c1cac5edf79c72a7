#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quillmarsh::Testing {

class TempDir;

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

/// As RunProcess, but standard output is a pipe whose reading end is closed
/// before the program starts, as when its reader has gone away; Output holds
/// standard error alone.
ProcessResult RunProcessWithClosedOutput(const std::filesystem::path& program,
                                         const std::vector<std::string>& args,
                                         const std::string& input,
                                         const std::filesystem::path& workingDirectory);

/// As RunProcess, but standard output is a pipe that is read until what came
/// through it holds stopText and is then closed, as when its reader goes away
/// in the middle of a run; Output holds what was read, then standard error.
ProcessResult RunProcessClosingOutputAt(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::string& input,
                                        const std::filesystem::path& workingDirectory,
                                        std::string_view stopText);

/// As RunProcess, but the program starts with no standard output at all (no
/// descriptor 1); Output holds standard error.
ProcessResult RunProcessWithoutOutput(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      const std::string& input,
                                      const std::filesystem::path& workingDirectory);

/// A program started as RunProcessOnTerminal starts it, whose terminal output
/// is read while it runs. Killed when it is dropped before Finish; Finish
/// kills it and throws once it has run for kProcessTimeLimit.
class TerminalProcess {
 public:
  TerminalProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::string& input, const std::filesystem::path& workingDirectory);
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  /// Reads until the output holds text; false when the program closed its
  /// terminal first or nothing more came within patience.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds patience);
  /// Everything read so far.
  const std::string& Output() const { return output_; }
  /// Reads to the end of the output and waits for the exit code.
  ProcessResult Finish();

 private:
  /// One read of what the terminal has; false at its end.
  bool ReadSome();

  std::unique_ptr<TempDir> io_;
  std::filesystem::path program_;
  std::chrono::steady_clock::time_point deadline_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace Quillmarsh::Testing
