#include "tests/support/open_files.h"

#include <system_error>

namespace Quillmarsh::Testing {

bool IsOpenInThisProcess(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // The links under /proc/self/fd name each open file by its resolved path.
  const fs::path wanted = fs::weakly_canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target == wanted) return true;
  }
  return false;
}

}  // namespace Quillmarsh::Testing
