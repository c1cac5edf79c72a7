/*
 * Finds the running executable by reading the /proc/self/exe link, turning a failed read into a
 * filesystem_error.
 */
#include <system_error>

#include "platform/executable_path.h"

namespace Quillmarsh::Platform {

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::filesystem::filesystem_error("cannot find the running executable", error);
  return exe;
}

}  // namespace Quillmarsh::Platform
