#pragma once

#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Quillmarsh::Testing {

/// A call beneath the POSIX backend's descriptor layer (platform/posix_io.h).
/// Open stands for open and openat alike.
enum class SystemCall { Open, Read, Write, CopyFileRange, Close, Rename, Unlink };

/// The name a test prints for a call: "open", "read", ...
std::string NameOf(SystemCall call);

/// Calls of a kind that a fault hits, all of them from skip on.
inline constexpr int kEveryCall = INT_MAX;

/// One misbehaviour of the system. After skip calls of call (counted from the
/// start, whatever happened to them), the next times calls fail with error (errno) without acting;
/// close closes all the same, as Linux does. With error 0 a read, write or copy_file_range acts but
/// moves at most most bytes: a short read or write, and with most 0 nothing at all.
struct Fault {
  SystemCall call;
  int error = 0;
  std::size_t most = 0;
  int skip = 0;
  int times = 1;
};

/// Puts faults beneath the descriptor layer for the object's life, on every
/// thread, and counts the calls that reach the layer's bottom. One at a time.
class SystemCallFaults {
 public:
  explicit SystemCallFaults(std::vector<Fault> faults);
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;

  /// How many calls of that kind were made so far, the failed ones included.
  int Calls(SystemCall call) const;
  /// How many calls the fault at that place in the list has hit so far.
  int Hits(std::size_t fault) const;

  struct Plan;

 private:
  std::unique_ptr<Plan> plan_;
};

}  // namespace Quillmarsh::Testing
