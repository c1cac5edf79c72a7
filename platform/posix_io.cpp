/*
 * Routes this backend's POSIX calls through a replaceable function table: kRealCalls, unless
 * ReplaceSystemCalls installs another, and Calls() fetches it at every call. Open, OpenAt, Read,
 * each write of WriteAll, and CopyFileRange repeat after EINTR through Retrying; Close, Rename and
 * Unlink run once. UniqueFd closes its descriptor through the same table. ThrowSystemError turns
 * an errno into a std::system_error that names a quoted path.
 */
#include "platform/posix_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace Quillmarsh::Platform::Posix {

namespace {

constexpr SystemCalls kRealCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int folder, const char* name, int flags, mode_t mode) {
      return ::openat(folder, name, flags, mode);
    },
    [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
    [](int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); },
    [](int in, int out, std::size_t size) {
      return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
    },
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
};

// One load per call, against a system call's cost: the seam is always there,
// so the code tested is the code shipped.
constinit std::atomic<const SystemCalls*> calls{&kRealCalls};

// Acquire pairs with the exchange in ReplaceSystemCalls, so a table installed on another thread is
// seen fully initialised.
const SystemCalls& Calls() { return *calls.load(std::memory_order_acquire); }

template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    // Only EINTR repeats; any other failure returns -1 with errno still set for the caller, and
    // any non-negative result returns at once.
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

const SystemCalls& RealSystemCalls() { return kRealCalls; }

const SystemCalls& ReplaceSystemCalls(const SystemCalls& replacement) {
  return *calls.exchange(&replacement, std::memory_order_acq_rel);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The old descriptor moves into a temporary that closes it at the end of this block; the
    // self-check keeps a self-move from closing the only descriptor held.
    UniqueFd old(std::exchange(fd_, std::exchange(other.fd_, -1)));
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ < 0) return;
  const int saved = errno;
  Calls().Close(fd_);
  errno = saved;
}

// fd_ is set to -1 before close runs, so this object owns nothing whatever close returns.
int UniqueFd::Close() { return Calls().Close(std::exchange(fd_, -1)); }

UniqueFd Open(const std::filesystem::path& path, int flags, mode_t mode) {
  return UniqueFd(Retrying([&] { return Calls().Open(path.c_str(), flags, mode); }));
}

UniqueFd OpenAt(int folder, const char* name, int flags, mode_t mode) {
  return UniqueFd(Retrying([&] { return Calls().OpenAt(folder, name, flags, mode); }));
}

ssize_t Read(int fd, std::span<std::byte> buffer) {
  return Retrying([&] { return Calls().Read(fd, buffer.data(), buffer.size()); });
}

int WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = Retrying([&] { return Calls().Write(fd, bytes.data(), bytes.size()); });
    if (count < 0) return errno;
    // A write that takes no bytes would otherwise loop forever; for 10 bytes, with writes taking 6
    // and then 0, this returns ENOSPC.
    if (count == 0) return ENOSPC;
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return 0;
}

ssize_t CopyFileRange(int in, int out, std::size_t size) {
  return Retrying([&] { return Calls().CopyFileRange(in, out, size); });
}

int Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return Calls().Rename(from.c_str(), to.c_str());
}

int Unlink(const std::filesystem::path& path) { return Calls().Unlink(path.c_str()); }

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void ThrowSystemError(int error, const std::string& action, const std::filesystem::path& path) {
  ThrowSystemError(error, action + " " + Quoted(path));
}

}  // namespace Quillmarsh::Platform::Posix
