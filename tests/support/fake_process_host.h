#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_host.h"
#include "tests/support/fake_console.h"

namespace Quillmarsh::Testing {

/// What the run asked of the system, as "started <program> in <folder>" or
/// "paused <n> ms", with the number of console lines shown before it, so a
/// transcript can put it between the lines where it happened.
struct HostEvent {
  std::string Text;
  std::size_t AfterLines = 0;
  bool operator==(const HostEvent&) const = default;
};

/// A process host that starts nothing and does not sleep: it records each
/// start and pause, answers with the executable and working folder it is
/// given, and hands out numbered identifiers ("00000000-0000-4000-8000-
/// 000000000001", then ...002), so every path of a run can be written out.
class FakeProcessHost final : public Platform::ProcessHost {
 public:
  explicit FakeProcessHost(const FakeConsole& console) : console_(console) {}

  std::filesystem::path ExecutablePath() const override { return executablePath; }
  std::filesystem::path WorkingFolder() const override { return workingFolder; }
  std::string NewGuid() override;
  void Pause(std::chrono::milliseconds duration) override;
  void StartProcess(const std::filesystem::path& program,
                    const std::filesystem::path& workingDirectory) override;

  const std::vector<HostEvent>& Events() const { return events_; }

  std::filesystem::path executablePath = "/opt/quillmarsh/QuillmarshUpdater.exe";
  std::filesystem::path workingFolder = "/nonexistent-working-folder";

 private:
  void Record(std::string text);

  const FakeConsole& console_;
  std::vector<HostEvent> events_;
  unsigned guids_ = 0;
};

}  // namespace Quillmarsh::Testing
