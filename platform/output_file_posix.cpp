#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/output_file.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {

struct OutputFile::Impl {
  std::filesystem::path Path;
  Posix::UniqueFd Fd;
  std::array<std::byte, kBufferSize> Buffer;
  std::size_t Buffered = 0;

  void Flush() {
    const std::size_t count = Buffered;
    // Dropped whatever happens: after a failed write the file's end is unknown,
    // and writing the same bytes again later could only misplace them.
    Buffered = 0;
    WriteThrough(std::span(Buffer.data(), count));
  }

  void WriteThrough(std::span<const std::byte> bytes) {
    if (const int error = Posix::WriteAll(Fd.get(), bytes); error != 0) {
      Posix::ThrowSystemError(error, "cannot write file", Path);
    }
  }
};

OutputFile::OutputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  impl_->Fd = Posix::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (!impl_->Fd) Posix::ThrowSystemError(errno, "cannot open file", path);
}

OutputFile::~OutputFile() {
  if (!impl_->Fd) return;
  try {
    impl_->Flush();
  } catch (...) {
    // The file is being abandoned after an earlier error; that one is reported.
  }
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  Impl& file = *impl_;
  if (!file.Fd) Posix::ThrowSystemError(EBADF, "cannot write file", file.Path);
  if (bytes.size() <= file.Buffer.size() - file.Buffered) {
    std::memcpy(file.Buffer.data() + file.Buffered, bytes.data(), bytes.size());
    file.Buffered += bytes.size();
    return;
  }
  file.Flush();
  // A piece as large as the buffer gains nothing from a copy.
  if (bytes.size() >= file.Buffer.size()) {
    file.WriteThrough(bytes);
    return;
  }
  std::memcpy(file.Buffer.data(), bytes.data(), bytes.size());
  file.Buffered = bytes.size();
}

void OutputFile::Close() {
  Impl& file = *impl_;
  if (!file.Fd) return;
  try {
    file.Flush();
  } catch (...) {
    file.Fd = Posix::UniqueFd();
    throw;
  }
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (file.Fd.Close() != 0 && errno != EINTR) {
    Posix::ThrowSystemError(errno, "cannot close file", file.Path);
  }
}

}  // namespace Quillmarsh::Platform
