/*
 * Implements the recording process host: each start or pause becomes a HostEvent stamped with the
 * console's line count at that moment, and identifiers come from a counter.
 */
#include "tests/support/fake_process_host.h"

#include <cstdio>
#include <utility>

namespace Quillmarsh::Testing {

std::string FakeProcessHost::NewGuid() {
  char text[37];
  // The counter is raised before formatting, so the first identifier ends in 000000000001.
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012u", ++guids_);
  return text;
}

void FakeProcessHost::Pause(std::chrono::milliseconds duration) {
  Record("paused " + std::to_string(duration.count()) + " ms");
}

void FakeProcessHost::StartProcess(const std::filesystem::path& program,
                                   const std::filesystem::path& workingDirectory) {
  Record("started " + program.string() + " in " + workingDirectory.string());
}

void FakeProcessHost::Record(std::string text) {
  events_.push_back({std::move(text), console_.Lines().size()});
}

}  // namespace Quillmarsh::Testing
