#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_replace.h"
#include "platform/guid.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {

namespace {

namespace fs = std::filesystem;
using Posix::Quoted;
using Posix::ThrowSystemError;

/// A temporary name beside a destination, removed when it goes out of scope
/// unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(const fs::path& destination)
      : path_(destination.parent_path() / (".quillmarsh-" + NewGuid() + ".tmp")) {}
  ~TemporaryName() {
    if (owned_) Posix::Unlink(path_);
  }

  /// Called from the handler of failure: removes the name and rethrows; a
  /// name that cannot be removed (an append-only folder) is named in what is
  /// thrown instead, so that the caller can tell of it.
  [[noreturn]] void RemoveAfter(const std::system_error& failure) {
    if (owned_) {
      owned_ = false;
      if (Posix::Unlink(path_) != 0 && errno != ENOENT) {
        throw TemporaryFileLeftError(failure, path_, std::generic_category().message(errno));
      }
    }
    throw;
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RefuseFolderAt(const fs::path& destination) {
  struct stat at;
  if (::lstat(destination.c_str(), &at) != 0) return;  // nothing there, or the rename will say
  if (S_ISLNK(at.st_mode) && ::stat(destination.c_str(), &at) != 0) return;  // a dangling link
  if (S_ISDIR(at.st_mode)) ThrowSystemError(EISDIR, "cannot replace", destination);
}

void RefuseUnlessRegular(const struct stat& from, const fs::path& source) {
  if (S_ISDIR(from.st_mode)) ThrowSystemError(EISDIR, "cannot copy", source);
  if (!S_ISREG(from.st_mode)) {
    ThrowSystemError(EINVAL, "cannot copy " + Quoted(source) + ", which is not a regular file");
  }
}

void RenameOver(TemporaryName& temporary, const fs::path& destination) {
  if (Posix::Rename(temporary.path(), destination) != 0) {
    ThrowSystemError(errno, "cannot replace", destination);
  }
  temporary.Release();
}

// For file systems, or pairs of them, that copy_file_range does not serve.
void CopyByReading(int in, int out, const fs::path& source, const fs::path& destination) {
  std::vector<std::byte> buffer(256 * 1024);
  for (;;) {
    const ssize_t count = Posix::Read(in, buffer);
    if (count == 0) return;
    if (count < 0) ThrowSystemError(errno, "cannot read", source);
    if (const int error = Posix::WriteAll(out, std::span(buffer).first(static_cast<size_t>(count)));
        error != 0) {
      ThrowSystemError(error, "cannot write", destination);
    }
  }
}

void CopyContent(int in, int out, const fs::path& source, const fs::path& destination) {
  for (;;) {
    const ssize_t count = Posix::CopyFileRange(in, out, 1 << 30);
    if (count > 0) continue;
    if (count == 0) return;
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
    ThrowSystemError(errno, "cannot copy " + Quoted(source) + " to " + Quoted(destination));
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
  if (::stat(source.c_str(), &from) != 0) ThrowSystemError(errno, "cannot open", source);
  RefuseUnlessRegular(from, source);
  // Non-blocking all the same, in case a pipe took the file's place meanwhile.
  Posix::UniqueFd in = Posix::Open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!in) ThrowSystemError(errno, "cannot open", source);
  if (::fstat(in.get(), &from) != 0) ThrowSystemError(errno, "cannot examine", source);
  RefuseUnlessRegular(from, source);
  struct stat to;
  if (::stat(destination.c_str(), &to) == 0 && SameFile(from, to)) {
    ThrowSystemError(EINVAL, "cannot copy " + Quoted(source) + " onto itself");
  }

  TemporaryName temporary(destination);
  try {
    Posix::UniqueFd out =
        Posix::Open(temporary.path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (!out) ThrowSystemError(errno, "cannot write", destination);
    temporary.Own();
    CopyContent(in.get(), out.get(), source, destination);
    // Set explicitly: the creation mode passes through the umask.
    if (::fchmod(out.get(), from.st_mode & 0777) != 0) {
      ThrowSystemError(errno, "cannot set the permissions of", destination);
    }
    if (out.Close() != 0) ThrowSystemError(errno, "cannot write", destination);
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

void MoveFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) ThrowSystemError(errno, "cannot open", source);
  if (S_ISREG(from.st_mode)) {
    if (Posix::Rename(source, destination) == 0) return;
    if (errno != EXDEV) ThrowSystemError(errno, "cannot replace", destination);
  }
  // Another file system, or a link: the content travels by copy.
  CopyFileReplacing(source, destination);
}

void LinkFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) ThrowSystemError(errno, "cannot open", source);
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
    ThrowSystemError(error, "cannot write", destination);
  }
  temporary.Own();
  try {
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

}  // namespace Quillmarsh::Platform
