/*
 * Swaps Program's console, clock, culture and process host for fakes or defaults while a test
 * runs, keeps the previous ones to put back, and clears the run state at both ends. Program owns
 * the fakes; the scope holds only raw pointers to them, valid until the destructor hands the saved
 * objects back.
 */
#include "tests/support/program_scope.h"

#include <utility>

namespace Quillmarsh::Testing {

ProgramScope::ProgramScope() {
  auto console = std::make_unique<FakeConsole>();
  auto clock = std::make_unique<FakeClock>();
  // The pointers are taken before the move into Program so that console() and clock() can still
  // reach the fakes.
  console_ = console.get();
  clock_ = clock.get();
  saved_console_ = std::exchange(Program::Console, std::move(console));
  saved_clock_ = std::exchange(Program::Clock, std::move(clock));
  saved_culture_ = std::exchange(Program::Culture, Platform::Culture{});
  saved_process_host_ = std::exchange(Program::ProcessHost, nullptr);
  saved_default_manifest_url_ = Program::DefaultManifestUrl;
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
  Program::ProcessHost = std::move(saved_process_host_);
  Program::DefaultManifestUrl = saved_default_manifest_url_;
  Program::ManifestUrl.clear();
  Program::InstallDir.clear();
  Program::LogFile.clear();
  Program::Manifest.reset();
  Program::LastDownload.reset();
}

FakeProcessHost& ProgramScope::UseFakeProcessHost() {
  auto host = std::make_unique<FakeProcessHost>(*console_);
  FakeProcessHost& fake = *host;
  Program::ProcessHost = std::move(host);
  return fake;
}

}  // namespace Quillmarsh::Testing
