/*
 * Injects failures and short transfers into the POSIX backend by swapping its table of system
 * calls for one whose entries consult a single global plan before calling the real ones. Each call
 * bumps a per-kind counter under the plan's mutex and takes the first listed fault whose window
 * covers that call's index. The fault either sets errno and returns -1 or caps the byte count. The
 * constructor installs the plan and the table, the destructor puts back the table it replaced, and
 * tests read the counters through Calls and Hits.
 */
#include "tests/support/system_call_faults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/posix_io.h"

namespace Quillmarsh::Testing {

namespace {

using Platform::Posix::RealSystemCalls;
using Platform::Posix::SystemCalls;

// There is one counter slot per enum value, which relies on Unlink being the last one.
constexpr std::size_t kKinds = static_cast<std::size_t>(SystemCall::Unlink) + 1;

}  // namespace

struct SystemCallFaults::Plan {
  std::mutex mutex;
  std::vector<Fault> faults;
  std::vector<int> hits;
  int calls[kKinds] = {};
  const SystemCalls* replaced = nullptr;
};

namespace {

// The calls in the table cannot carry state, so the plan in force is global.
SystemCallFaults::Plan* active = nullptr;

/// What happens to the next call of a kind: nullptr when it runs as usual.
const Fault* Next(SystemCall call) {
  std::lock_guard lock(active->mutex);
  const auto kind = static_cast<std::size_t>(call);
  // Indexes start at 0 and count every call, failed ones included. With skip 2 and times 1, only
  // the third call (index 2) is hit; with kEveryCall, every call from index 2 on is hit.
  const int index = active->calls[kind]++;
  for (std::size_t i = 0; i < active->faults.size(); ++i) {
    const Fault& fault = active->faults[i];
    if (fault.call == call && index >= fault.skip && index - fault.skip < fault.times) {
      ++active->hits[i];
      return &fault;
    }
  }
  return nullptr;
}

std::size_t Limited(const Fault* fault, std::size_t size) {
  // With most 100, a 4096-byte request moves at most 100 bytes; a most above size leaves size as
  // it is.
  return fault == nullptr || fault->most > size ? size : fault->most;
}

int Failing(const Fault& fault) {
  errno = fault.error;
  return -1;
}

constexpr SystemCalls kFaultyCalls = {
    [](const char* path, int flags, mode_t mode) {
      const Fault* fault = Next(SystemCall::Open);
      if (fault != nullptr) return Failing(*fault);
      return RealSystemCalls().Open(path, flags, mode);
    },
    [](int folder, const char* name, int flags, mode_t mode) {
      // openat counts and faults under Open too, sharing one counter with open.
      const Fault* fault = Next(SystemCall::Open);
      if (fault != nullptr) return Failing(*fault);
      return RealSystemCalls().OpenAt(folder, name, flags, mode);
    },
    [](int fd, void* buffer, std::size_t size) -> ssize_t {
      const Fault* fault = Next(SystemCall::Read);
      if (fault != nullptr && fault->error != 0) return Failing(*fault);
      const std::size_t limit = Limited(fault, size);
      // A limit of 0 returns 0 without calling read, which the caller sees as end of file.
      return limit == 0 ? 0 : RealSystemCalls().Read(fd, buffer, limit);
    },
    [](int fd, const void* buffer, std::size_t size) -> ssize_t {
      const Fault* fault = Next(SystemCall::Write);
      if (fault != nullptr && fault->error != 0) return Failing(*fault);
      const std::size_t limit = Limited(fault, size);
      return limit == 0 ? 0 : RealSystemCalls().Write(fd, buffer, limit);
    },
    [](int in, int out, std::size_t size) -> ssize_t {
      const Fault* fault = Next(SystemCall::CopyFileRange);
      if (fault != nullptr && fault->error != 0) return Failing(*fault);
      const std::size_t limit = Limited(fault, size);
      return limit == 0 ? 0 : RealSystemCalls().CopyFileRange(in, out, limit);
    },
    [](int fd) {
      const Fault* fault = Next(SystemCall::Close);
      // The real close runs before the fault is applied, so the descriptor is gone even when an
      // error is reported.
      const int result = RealSystemCalls().Close(fd);
      if (fault != nullptr && fault->error != 0) return Failing(*fault);
      return result;
    },
    [](const char* from, const char* to) {
      const Fault* fault = Next(SystemCall::Rename);
      if (fault != nullptr) return Failing(*fault);
      return RealSystemCalls().Rename(from, to);
    },
    [](const char* path) {
      const Fault* fault = Next(SystemCall::Unlink);
      if (fault != nullptr) return Failing(*fault);
      return RealSystemCalls().Unlink(path);
    },
};

}  // namespace

std::string NameOf(SystemCall call) {
  switch (call) {
    case SystemCall::Open:
      return "open";
    case SystemCall::Read:
      return "read";
    case SystemCall::Write:
      return "write";
    case SystemCall::CopyFileRange:
      return "copy_file_range";
    case SystemCall::Close:
      return "close";
    case SystemCall::Rename:
      return "rename";
    case SystemCall::Unlink:
      return "unlink";
  }
  return "?";
}

SystemCallFaults::SystemCallFaults(std::vector<Fault> faults) : plan_(std::make_unique<Plan>()) {
  if (active != nullptr) {
    std::fputs("SystemCallFaults: only one at a time\n", stderr);
    std::abort();
  }
  plan_->faults = std::move(faults);
  plan_->hits.resize(plan_->faults.size());
  // The plan is made active before the table goes in, so the first faulty call already finds it.
  active = plan_.get();
  plan_->replaced = &Platform::Posix::ReplaceSystemCalls(kFaultyCalls);
}

SystemCallFaults::~SystemCallFaults() {
  // The previous table goes back before active is cleared, so a call that starts afterwards never
  // reaches Next with a null plan.
  Platform::Posix::ReplaceSystemCalls(*plan_->replaced);
  active = nullptr;
}

int SystemCallFaults::Calls(SystemCall call) const {
  std::lock_guard lock(plan_->mutex);
  return plan_->calls[static_cast<std::size_t>(call)];
}

int SystemCallFaults::Hits(std::size_t fault) const {
  std::lock_guard lock(plan_->mutex);
  return plan_->hits.at(fault);
}

}  // namespace Quillmarsh::Testing
