#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_copy.h"

namespace Quillmarsh::Platform {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  /// Closes now, so that a late write error (a full disk on a network file
  /// system) is seen; returns close's result.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// For file systems, or pairs of them, that copy_file_range does not serve.
void CopyByReading(int in, int out, const std::filesystem::path& source,
                   const std::filesystem::path& destination) {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t count = ::read(in, buffer.data(), buffer.size());
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR) continue;
      Throw(errno, "cannot read " + Quoted(source));
    }
    for (ssize_t written = 0; written < count;) {
      const ssize_t n = ::write(out, buffer.data() + written, static_cast<size_t>(count - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        Throw(errno, "cannot write " + Quoted(destination));
      }
      written += n;
    }
  }
}

}  // namespace

void CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  FileDescriptor in(OpenRetrying(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) Throw(errno, "cannot open " + Quoted(source));
  struct stat from;
  if (::fstat(in.get(), &from) != 0) Throw(errno, "cannot examine " + Quoted(source));
  if (S_ISDIR(from.st_mode)) Throw(EISDIR, "cannot copy " + Quoted(source));

  // Not truncated on open: when both names lead to one file, emptying it
  // would lose the very content to be copied.
  FileDescriptor out(
      OpenRetrying(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, from.st_mode & 0777));
  if (out.get() < 0) Throw(errno, "cannot open " + Quoted(destination) + " for writing");
  struct stat to;
  if (::fstat(out.get(), &to) != 0) Throw(errno, "cannot examine " + Quoted(destination));
  if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    Throw(EINVAL, "cannot copy " + Quoted(source) + " onto itself");
  }
  if (::ftruncate(out.get(), 0) != 0) Throw(errno, "cannot empty " + Quoted(destination));

  bool inKernel = true;
  for (;;) {
    const ssize_t count = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (count > 0) continue;
    if (count == 0) break;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
      inKernel = false;
      break;
    }
    Throw(errno, "cannot copy " + Quoted(source) + " to " + Quoted(destination));
  }
  // Both offsets have moved past what was copied, so the fallback goes on
  // from there.
  if (!inKernel) CopyByReading(in.get(), out.get(), source, destination);

  if (out.Close() != 0) Throw(errno, "cannot write " + Quoted(destination));
}

}  // namespace Quillmarsh::Platform
