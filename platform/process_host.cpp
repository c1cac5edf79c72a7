#include "platform/process_host.h"

#include <thread>

#include "platform/executable_path.h"
#include "platform/guid.h"
#include "platform/process.h"

namespace Quillmarsh::Platform {

namespace {

class SystemProcessHost final : public ProcessHost {
 public:
  std::filesystem::path ExecutablePath() const override { return Platform::ExecutablePath(); }
  // Resolved by the system at each use, so a working folder that has gone
  // away makes a lookup miss instead of failing here.
  std::filesystem::path WorkingFolder() const override { return "."; }
  std::string NewGuid() override { return Platform::NewGuid(); }
  void Pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  void StartProcess(const std::filesystem::path& program,
                    const std::filesystem::path& workingDirectory) override {
    Platform::StartProcess(program, workingDirectory);
  }
};

}  // namespace

std::unique_ptr<ProcessHost> MakeSystemProcessHost() {
  return std::make_unique<SystemProcessHost>();
}

}  // namespace Quillmarsh::Platform
