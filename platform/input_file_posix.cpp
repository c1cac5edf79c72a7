#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/input_file.h"

namespace Quillmarsh::Platform {

struct InputFile::Impl {
  std::filesystem::path Path;
  int Fd = -1;
};

InputFile::InputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  do {
    impl_->Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (impl_->Fd < 0 && errno == EINTR);
  if (impl_->Fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open file '" + path.string() + "'");
  }
}

InputFile::~InputFile() { ::close(impl_->Fd); }

std::size_t InputFile::Read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t count = ::read(impl_->Fd, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot read file '" + impl_->Path.string() + "'");
    }
  }
}

}  // namespace Quillmarsh::Platform
