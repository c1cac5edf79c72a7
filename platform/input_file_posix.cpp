/*
 * Opens a file for reading through the POSIX descriptor layer and reads from it. A failed open or
 * read becomes a std::system_error naming the path that Impl keeps for that purpose.
 */
#include <fcntl.h>

#include <cerrno>

#include "platform/input_file.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {

struct InputFile::Impl {
  std::filesystem::path Path;
  Posix::UniqueFd Fd;
};

InputFile::InputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  // O_CLOEXEC keeps this descriptor out of any program this process later executes.
  impl_->Fd = Posix::Open(path, O_RDONLY | O_CLOEXEC);
  if (!impl_->Fd) Posix::ThrowSystemError(errno, "cannot open file", path);
}

InputFile::~InputFile() = default;

std::size_t InputFile::Read(std::span<std::byte> buffer) {
  const ssize_t count = Posix::Read(impl_->Fd.get(), buffer);
  if (count < 0) Posix::ThrowSystemError(errno, "cannot read file", impl_->Path);
  return static_cast<std::size_t>(count);
}

}  // namespace Quillmarsh::Platform
