#pragma once

#include <filesystem>
#include <memory>

#include "platform/clock.h"
#include "tests/support/fake_console.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {

/// A clock that shows a fixed time until told otherwise.
class FakeClock final : public Platform::Clock {
 public:
  Platform::LocalDateTime Now() const override { return time; }
  Platform::LocalDateTime time{2026, 3, 7, 9, 5, 2};
};

/// Puts a fake console and clock into Program and clears its run state; puts
/// everything back when it ends, so tests do not leak into each other.
class ProgramScope {
 public:
  ProgramScope();
  ~ProgramScope();
  ProgramScope(const ProgramScope&) = delete;
  ProgramScope& operator=(const ProgramScope&) = delete;

  FakeConsole& console() { return *console_; }
  FakeClock& clock() { return *clock_; }

 private:
  FakeConsole* console_;
  FakeClock* clock_;
  std::unique_ptr<Platform::Console> saved_console_;
  std::unique_ptr<Platform::Clock> saved_clock_;
  Platform::Culture saved_culture_;
};

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

/// Writes text to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view content);
/// The whole content of a file.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace Quillmarsh::Testing
