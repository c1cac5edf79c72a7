#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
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

struct Owner {
  uid_t User = 0;
  gid_t Group = 0;
  bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const struct stat& file) { return {file.st_uid, file.st_gid}; }

/// The owner of the name at destination, a link there not followed: whose
/// file a replacement takes the place of. Nothing when no name stands there.
std::optional<Owner> OwnerAt(const fs::path& destination) {
  struct stat at;
  if (::lstat(destination.c_str(), &at) != 0) return std::nullopt;
  return OwnerOf(at);
}

// A process that is not root may not give a file away (EPERM), nor name an
// owner that its user namespace cannot map (EINVAL): its files stay its own.
bool MayNotSetOwner(int error) { return error == EPERM || error == EINVAL; }

/// Gives the open file, whose status is file, owner where it has another.
void SetOwner(int fd, const struct stat& file, Owner owner, const fs::path& destination) {
  if (OwnerOf(file) == owner) return;
  if (::fchown(fd, owner.User, owner.Group) != 0 && !MayNotSetOwner(errno)) {
    ThrowSystemError(errno, "cannot set the owner of", destination);
  }
}

/// The same for the regular file at path, by its name.
void SetOwnerByName(const fs::path& path, const struct stat& file, Owner owner,
                    const fs::path& destination) {
  if (OwnerOf(file) == owner) return;
  if (::lchown(path.c_str(), owner.User, owner.Group) != 0 && !MayNotSetOwner(errno)) {
    ThrowSystemError(errno, "cannot set the owner of", destination);
  }
}

/// The permission bits of the regular file at path, a link followed; nothing
/// when path is empty or no such file is there.
std::optional<mode_t> PermissionBitsAt(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  struct stat at;
  if (::stat(path.c_str(), &at) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowSystemError(errno, "cannot examine", path);
  }
  if (!S_ISREG(at.st_mode)) return std::nullopt;
  return at.st_mode & 0777;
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

/// Copies source to a temporary name and renames that over destination. The
/// copy gets bits, or source's permission bits where bits is empty.
void CopyReplacing(const fs::path& source, const fs::path& destination,
                   std::optional<mode_t> bits) {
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
  const Owner owner = OwnerAt(destination).value_or(OwnerOf(from));

  TemporaryName temporary(destination);
  try {
    Posix::UniqueFd out =
        Posix::Open(temporary.path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (!out) ThrowSystemError(errno, "cannot write", destination);
    temporary.Own();
    CopyContent(in.get(), out.get(), source, destination);
    struct stat made;
    if (::fstat(out.get(), &made) != 0) ThrowSystemError(errno, "cannot examine", destination);
    // The owner first: a change of owner clears set-id bits.
    SetOwner(out.get(), made, owner, destination);
    // Set explicitly: the creation mode passes through the umask.
    if (::fchmod(out.get(), bits.value_or(from.st_mode & 0777)) != 0) {
      ThrowSystemError(errno, "cannot set the permissions of", destination);
    }
    if (out.Close() != 0) ThrowSystemError(errno, "cannot write", destination);
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

// No room for one more name (no space, no inode, or no link left on the
// file): what a rename does without.
bool NoRoomToLink(int error) { return error == ENOSPC || error == EDQUOT || error == EMLINK; }

/// Renames source itself over destination, with the owner of what stood
/// there.
void RenameReplacing(const fs::path& source, const struct stat& from, Owner owner,
                     const fs::path& destination) {
  SetOwnerByName(source, from, owner, destination);
  if (Posix::Rename(source, destination) != 0) {
    ThrowSystemError(errno, "cannot replace", destination);
  }
}

}  // namespace

void CopyFileReplacing(const fs::path& source, const fs::path& destination) {
  CopyReplacing(source, destination, std::nullopt);
}

void MoveFileReplacing(const fs::path& source, const fs::path& destination) {
  MoveFileReplacing(source, destination, MoveOptions{});
}

void MoveFileReplacing(const fs::path& source, const fs::path& destination,
                       const MoveOptions& options) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) ThrowSystemError(errno, "cannot open", source);
  const std::optional<mode_t> bits = PermissionBitsAt(options.PermissionsFrom);
  if (S_ISREG(from.st_mode)) {
    // Given owner and bits under its old name, so that it has them from the
    // moment it takes the new one; the owner first, as it clears set-id bits.
    SetOwnerByName(source, from, OwnerAt(destination).value_or(OwnerOf(from)), destination);
    if (bits && (from.st_mode & 0777) != *bits && ::chmod(source.c_str(), *bits) != 0) {
      ThrowSystemError(errno, "cannot set the permissions of", destination);
    }
    if (Posix::Rename(source, destination) == 0) return;
    if (errno != EXDEV) ThrowSystemError(errno, "cannot replace", destination);
  }
  // Another file system, or a link: the content travels by copy.
  CopyReplacing(source, destination, bits);
}

void LinkFileReplacing(const fs::path& source, const fs::path& destination) {
  RefuseFolderAt(destination);
  struct stat from;
  if (::lstat(source.c_str(), &from) != 0) ThrowSystemError(errno, "cannot open", source);
  // A hard link to a link would put the link itself at destination.
  if (!S_ISREG(from.st_mode)) return CopyFileReplacing(source, destination);
  // Renaming a file over another name of itself would leave both names.
  struct stat to;
  const bool replaces = ::lstat(destination.c_str(), &to) == 0;
  if (replaces && SameFile(from, to)) return;
  const Owner owner = OwnerOf(replaces ? to : from);

  TemporaryName temporary(destination);
  if (::link(source.c_str(), temporary.path().c_str()) != 0) {
    const int error = errno;
    if (NoRoomToLink(error)) return RenameReplacing(source, from, owner, destination);
    if (error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
      return CopyFileReplacing(source, destination);
    }
    ThrowSystemError(error, "cannot write", destination);
  }
  temporary.Own();
  try {
    SetOwnerByName(temporary.path(), from, owner, destination);
    RenameOver(temporary, destination);
  } catch (const std::system_error& failure) {
    temporary.RemoveAfter(failure);
  }
}

}  // namespace Quillmarsh::Platform
