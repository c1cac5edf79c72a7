#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace Quillmarsh::Platform {

/// What the run asks of the system around its process besides the console,
/// the clock and the network: where it was started from, fresh unique names,
/// a pause, and starting the game. Abstract so a test can run a whole update
/// in-process and record what happened; the real implementation is
/// MakeSystemProcessHost().
class ProcessHost {
 public:
  virtual ~ProcessHost() = default;

  /// The full path of the running executable. Throws when the system cannot
  /// tell.
  virtual std::filesystem::path ExecutablePath() const = 0;
  /// The folder a bare file name is looked up in. The system's answer is the
  /// relative ".", so the lookup happens when the path is used.
  virtual std::filesystem::path WorkingFolder() const = 0;
  /// A new random identifier in its 36-character lower-case form.
  virtual std::string NewGuid() = 0;
  /// Blocks the calling thread.
  virtual void Pause(std::chrono::milliseconds duration) = 0;
  /// Starts program in workingDirectory without waiting for it, as
  /// Platform::StartProcess does.
  virtual void StartProcess(const std::filesystem::path& program,
                            const std::filesystem::path& workingDirectory) = 0;
};

/// The running process's own executable, working folder, identifiers, sleep
/// and process start.
std::unique_ptr<ProcessHost> MakeSystemProcessHost();

}  // namespace Quillmarsh::Platform
