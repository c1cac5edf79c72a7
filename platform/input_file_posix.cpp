#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/input_file.h"

namespace Quillmarsh::Platform {

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  do {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open file '" + path_.string() + "'");
  }
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::Read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot read file '" + path_.string() + "'");
    }
  }
}

}  // namespace Quillmarsh::Platform
