/*
 * Sets and clears the Linux immutable inode flag through the FS_IOC_GETFLAGS and FS_IOC_SETFLAGS
 * ioctls for an object's lifetime; the destructor clears it only if the constructor managed to set
 * it.
 */
#include "tests/support/immutable_flag.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace Quillmarsh::Testing {

namespace {

bool SetImmutable(const std::filesystem::path& path, bool immutable) {
  // Opened read-only, which also works when path is a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only FS_IMMUTABLE_FL changes; every other flag read just before is written back as it was.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ImmutableFlag::ImmutableFlag(std::filesystem::path path)
    : path_(std::move(path)), supported_(SetImmutable(path_, true)) {}

// Cleared before the temporary folder that holds the file is removed.
ImmutableFlag::~ImmutableFlag() {
  if (supported_) SetImmutable(path_, false);
}

}  // namespace Quillmarsh::Testing
