#include "tests/support/program_scope.h"

#include <utility>

namespace Quillmarsh::Testing {

ProgramScope::ProgramScope() {
  auto console = std::make_unique<FakeConsole>();
  auto clock = std::make_unique<FakeClock>();
  console_ = console.get();
  clock_ = clock.get();
  saved_console_ = std::exchange(Program::Console, std::move(console));
  saved_clock_ = std::exchange(Program::Clock, std::move(clock));
  saved_culture_ = std::exchange(Program::Culture, Platform::Culture{});
  Program::InitializePlatform();
  Program::ManifestUrl.clear();
  Program::InstallDir.clear();
  Program::LogFile.clear();
  Program::Manifest.reset();
  Program::LastDownload.reset();
}

ProgramScope::~ProgramScope() {
  Program::Console = std::move(saved_console_);
  Program::Clock = std::move(saved_clock_);
  Program::Culture = saved_culture_;
  Program::ManifestUrl.clear();
  Program::InstallDir.clear();
  Program::LogFile.clear();
  Program::Manifest.reset();
  Program::LastDownload.reset();
}

}  // namespace Quillmarsh::Testing
