#include <fcntl.h>
#include <unistd.h>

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

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path) {
  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) Fail(errno, "cannot open", path_);
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    // The file is being abandoned after an earlier error; that one is reported.
  }
  ::close(fd_);
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) Fail(EBADF, "cannot write", path_);
  if (bytes.size() <= buffer_.size() - buffered_) {
    std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    return;
  }
  Flush();
  // A piece as large as the buffer gains nothing from a copy.
  if (bytes.size() >= buffer_.size()) {
    WriteThrough(bytes);
    return;
  }
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  buffered_ = bytes.size();
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  try {
    Flush();
  } catch (...) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, "cannot close", path_);
}

void OutputFile::Flush() {
  const std::size_t count = buffered_;
  // Dropped whatever happens: after a failed write the file's end is unknown,
  // and writing the same bytes again later could only misplace them.
  buffered_ = 0;
  WriteThrough(std::span(buffer_.data(), count));
}

void OutputFile::WriteThrough(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "cannot write", path_);
    }
    // A regular file takes no bytes only when it cannot grow.
    if (count == 0) Fail(ENOSPC, "cannot write", path_);
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
}

}  // namespace Quillmarsh::Platform
