#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file_system_flush.h"

namespace Quillmarsh::Platform {

void FlushFileSystem(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open folder '" + folder.string() + "'");
  }
  // syncfs, unlike sync, reports a failed write-back and waits only for this
  // file system, not for every disk of the machine.
  const int result = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) {
    throw std::system_error(error, std::generic_category(),
                            "cannot flush the file system of '" + folder.string() + "'");
  }
}

}  // namespace Quillmarsh::Platform
