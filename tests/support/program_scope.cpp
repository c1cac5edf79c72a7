#include "tests/support/program_scope.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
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

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& file, std::string_view content) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace Quillmarsh::Testing
