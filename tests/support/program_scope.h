#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/culture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_process_host.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {

/// Puts a fake console, clock and culture into Program, the system's HTTP
/// client and process host where none is set, and clears its run state; puts
/// everything back when it ends, so tests do not leak into each other.
class ProgramScope {
 public:
  ProgramScope();
  ~ProgramScope();
  ProgramScope(const ProgramScope&) = delete;
  ProgramScope& operator=(const ProgramScope&) = delete;

  FakeConsole& console() { return *console_; }
  FakeClock& clock() { return *clock_; }
  /// Replaces the system's process host with a recording fake for the rest
  /// of the scope.
  FakeProcessHost& UseFakeProcessHost();

 private:
  FakeConsole* console_;
  FakeClock* clock_;
  std::unique_ptr<Platform::Console> saved_console_;
  std::unique_ptr<Platform::Clock> saved_clock_;
  std::optional<Platform::Culture> saved_culture_;
  std::unique_ptr<Platform::ProcessHost> saved_process_host_;
  std::string saved_default_manifest_url_;
};

}  // namespace Quillmarsh::Testing
