#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/output_file.h"

namespace Quillmarsh::Platform {

namespace {

[[noreturn]] void Fail(int error, const char* what, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " file '" + path.string() + "'");
}

}  // namespace

struct OutputFile::Impl {
  std::filesystem::path Path;
  int Fd = -1;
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
    while (!bytes.empty()) {
      const ssize_t count = ::write(Fd, bytes.data(), bytes.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        Fail(errno, "cannot write", Path);
      }
      // A regular file takes no bytes only when it cannot grow.
      if (count == 0) Fail(ENOSPC, "cannot write", Path);
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
  }
};

OutputFile::OutputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  do {
    impl_->Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (impl_->Fd < 0 && errno == EINTR);
  if (impl_->Fd < 0) Fail(errno, "cannot open", path);
}

OutputFile::~OutputFile() {
  if (impl_->Fd < 0) return;
  try {
    impl_->Flush();
  } catch (...) {
    // The file is being abandoned after an earlier error; that one is reported.
  }
  ::close(impl_->Fd);
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  Impl& file = *impl_;
  if (file.Fd < 0) Fail(EBADF, "cannot write", file.Path);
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
  if (file.Fd < 0) return;
  const int fd = file.Fd;
  try {
    file.Flush();
  } catch (...) {
    file.Fd = -1;
    ::close(fd);
    throw;
  }
  file.Fd = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, "cannot close", file.Path);
}

}  // namespace Quillmarsh::Platform
