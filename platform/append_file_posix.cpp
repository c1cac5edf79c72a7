#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/append_file.h"

namespace Quillmarsh::Platform {

void AppendToFile(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open file '" + path.string() + "'");
  }
  std::size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(),
                            "cannot append to file '" + path.string() + "'");
  }
}

}  // namespace Quillmarsh::Platform
