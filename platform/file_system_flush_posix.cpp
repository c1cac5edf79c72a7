#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_flush.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {

void FlushFileSystem(const std::filesystem::path& folder) {
  const Posix::UniqueFd fd = Posix::Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) Posix::ThrowSystemError(errno, "cannot open folder", folder);
  // syncfs, unlike sync, reports a failed write-back and waits only for this
  // file system, not for every disk of the machine.
  if (::syncfs(fd.get()) != 0) {
    Posix::ThrowSystemError(errno, "cannot flush the file system of", folder);
  }
}

}  // namespace Quillmarsh::Platform
