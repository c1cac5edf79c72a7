#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_replace.h"
#include "platform/guid.h"

namespace Quillmarsh::Platform {

namespace {

namespace fs = std::filesystem;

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

/// A temporary name beside a destination, removed when it goes out of scope
/// unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(const fs::path& destination)
      : path_(destination.parent_path() / (".quillmarsh-" + NewGuid() + ".tmp")) {}
  ~TemporaryName() {
    if (owned_) ::unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const fs::path& path() const { return path_; }
  /// From now on the name exists and is this object's to remove.
  void Own() { owned_ = true; }
  void Release() { owned_ = false; }

 private:
  fs::path path_;
  bool owned_ = false;
};

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void RefuseFolderAt(const fs::path& destination) {
  struct stat at;
  if (::lstat(destination.c_str(), &at) != 0) return;  // nothing there, or the rename will say
  if (S_ISLNK(at.st_mode) && ::stat(destination.c_str(), &at) != 0) return;  // a dangling link
  if (S_ISDIR(at.st_mode)) Throw(EISDIR, "cannot replace " + Quoted(destination));
}

void RefuseUnlessRegular(const struct stat& from, const fs::path& source) {
  if (S_ISDIR(from.st_mode)) Throw(EISDIR, "cannot copy " + Quoted(source));
  if (!S_ISREG(from.st_mode)) {
    Throw(EINVAL, "cannot copy " + Quoted(source) + ", which is not a regular file");
  }
}

void RenameOver(TemporaryName& temporary, const fs::path& destination) {
  if (::rename(temporary.path().c_str(), destination.c_str()) != 0) {
    Throw(errno, "cannot replace " + Quoted(destination));
  }
  temporary.Release();
}

// For file systems, or pairs of them, that copy_file_range does not serve.
void CopyByReading(int in, int out, const fs::path& source, const fs::path& destination) {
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

void CopyContent(int in, int out, const fs::path& source, const fs::path& destination) {
  for (;;) {
    const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (count > 0) continue;
    if (count == 0) return;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
    Throw(errno, "cannot copy " + Quoted(source) + " to " + Quoted(destination));
  }
  // Both offsets have moved past what was copied, so the fallback goes on
  // from there.
  CopyByReading(in, out, source, destination);
}

}  // namespace

void CopyFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  // Examined before it is opened: a pipe is never opened, so never waited on.
  struct stat from;
  if (::stat(source.c_str(), &from) != 0) Throw(errno, "cannot open " + Quoted(source));
  RefuseUnlessRegular(from, source);
  // Non-blocking all the same, in case a pipe took the file's place meanwhile.
  FileDescriptor in(OpenRetrying(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) Throw(errno, "cannot open " + Quoted(source));
  if (::fstat(in.get(), &from) != 0) Throw(errno, "cannot examine " + Quoted(source));
  RefuseUnlessRegular(from, source);
  struct stat to;
  if (::stat(destination.c_str(), &to) == 0 && SameFile(from, to)) {
    Throw(EINVAL, "cannot copy " + Quoted(source) + " onto itself");
  }

  TemporaryName temporary(destination);
  FileDescriptor out(OpenRetrying(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                  S_IRUSR | S_IWUSR));
  if (out.get() < 0) Throw(errno, "cannot write " + Quoted(destination));
  temporary.Own();
  CopyContent(in.get(), out.get(), source, destination);
  // Set explicitly: the creation mode passes through the umask.
  if (::fchmod(out.get(), from.st_mode & 0777) != 0) {
    Throw(errno, "cannot set the permissions of " + Quoted(destination));
  }
  if (out.Close() != 0) Throw(errno, "cannot write " + Quoted(destination));
  RenameOver(temporary, destination);
}

void MoveFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) Throw(errno, "cannot open " + Quoted(source));
  if (S_ISREG(from.st_mode)) {
    if (::rename(source.c_str(), destination.c_str()) == 0) return;
    if (errno != EXDEV) Throw(errno, "cannot replace " + Quoted(destination));
  }
  // Another file system, or a link: the content travels by copy.
  CopyFileReplacing(source, destination);
}

void LinkFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) Throw(errno, "cannot open " + Quoted(source));
  // A hard link to a link would put the link itself at destination.
  if (!S_ISREG(from.st_mode)) return CopyFileReplacing(source, destination);
  // Renaming a file over another name of itself would leave both names.
  struct stat to;
  if (::lstat(destination.c_str(), &to) == 0 && SameFile(from, to)) return;

  TemporaryName temporary(destination);
  if (::link(source.c_str(), temporary.path().c_str()) != 0) {
    const int error = errno;
    if (error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP ||
        error == ENOSYS) {
      return CopyFileReplacing(source, destination);
    }
    Throw(error, "cannot write " + Quoted(destination));
  }
  temporary.Own();
  RenameOver(temporary, destination);
}

}  // namespace Quillmarsh::Platform
