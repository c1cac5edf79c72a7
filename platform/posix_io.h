#pragma once

// The descriptor plumbing of the POSIX backend, in one place: the owner of a
// descriptor, the calls a signal can interrupt retried, writes that go on
// until everything is written, and errors that carry the OS's message and
// the file concerned. The system calls beneath go through one table that a
// test can replace, so that a full disk, a refused permission, an
// interrupted call or a short write are ordinary cases without root.
// Internal to the POSIX backend: nothing above platform/ includes it.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace Quillmarsh::Platform::Posix {

/// The system calls beneath this layer, with the meaning (and the errno) of
/// their namesakes. CopyFileRange copies from both descriptors' offsets.
struct SystemCalls {
  int (*Open)(const char* path, int flags, mode_t mode);
  int (*OpenAt)(int folder, const char* name, int flags, mode_t mode);
  ssize_t (*Read)(int fd, void* buffer, std::size_t size);
  ssize_t (*Write)(int fd, const void* buffer, std::size_t size);
  ssize_t (*CopyFileRange)(int in, int out, std::size_t size);
  int (*Close)(int fd);
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
};

/// The operating system's own calls.
const SystemCalls& RealSystemCalls();

/// Sends this layer's calls, on every thread, to calls from now on, which
/// must live until they are replaced again; gives the table used until now.
/// For fault injection in tests only.
const SystemCalls& ReplaceSystemCalls(const SystemCalls& calls);

/// Owns one descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  /// Keeps errno as it was, so an error seen before can still be reported.
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  /// Closes now, so that a late write error (a full disk on a network file
  /// system) is seen: 0, or -1 with errno set. Owns nothing afterwards, even
  /// after a failure, as Linux releases the descriptor whatever close says.
  int Close();

 private:
  int fd_ = -1;
};

/// open(2), again after EINTR. On failure it owns nothing and errno is set.
UniqueFd Open(const std::filesystem::path& path, int flags, mode_t mode = 0);
/// openat(2), again after EINTR. On failure it owns nothing and errno is set.
UniqueFd OpenAt(int folder, const char* name, int flags, mode_t mode = 0);

/// read(2), again after EINTR: the bytes read, 0 at the end, or -1 with errno.
ssize_t Read(int fd, std::span<std::byte> buffer);

/// Writes all of bytes, going on after a short write and after EINTR: 0, or
/// the errno of the failure. A file that takes no bytes at all cannot grow,
/// which is ENOSPC.
int WriteAll(int fd, std::span<const std::byte> bytes);

/// copy_file_range(2) of at most size bytes from both descriptors' offsets,
/// again after EINTR: the bytes copied, 0 at the end, or -1 with errno.
ssize_t CopyFileRange(int in, int out, std::size_t size);

/// rename(2): 0, or -1 with errno.
int Rename(const std::filesystem::path& from, const std::filesystem::path& to);

/// unlink(2): 0, or -1 with errno.
int Unlink(const std::filesystem::path& path);

/// A path as this backend's errors name it: 'path'.
std::string Quoted(const std::filesystem::path& path);

/// Throws std::system_error for the errno value error: what, a colon and the
/// OS's message, e.g. "cannot open 'x': No such file or directory".
[[noreturn]] void ThrowSystemError(int error, const std::string& what);
/// The same with what made of an action and a quoted path, e.g.
/// ThrowSystemError(errno, "cannot write file", path).
[[noreturn]] void ThrowSystemError(int error, const std::string& action,
                                   const std::filesystem::path& path);

}  // namespace Quillmarsh::Platform::Posix
