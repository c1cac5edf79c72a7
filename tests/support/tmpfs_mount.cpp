/*
 * Mounts a sized tmpfs on a folder and records a failed mount as a reason instead of throwing.
 * LimitInodes and the destructor check Supported() before touching the mount.
 */
#include "tests/support/tmpfs_mount.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Quillmarsh::Testing {

TmpfsMount::TmpfsMount(std::filesystem::path folder, int mebibytes) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  // For 64 mebibytes the options are "size=64m".
  const std::string options = "size=" + std::to_string(mebibytes) + "m";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
}

std::uintmax_t TmpfsMount::UsedInodes() const {
  struct statvfs info {};
  if (::statvfs(folder_.c_str(), &info) != 0) return 0;
  // The inodes in use are the total less the free ones; the result is 0 when statvfs fails.
  return info.f_files - info.f_ffree;
}

bool TmpfsMount::LimitInodes(std::uintmax_t count) {
  const std::string options = "nr_inodes=" + std::to_string(count);
  return Supported() &&
         ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
  if (Supported()) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace Quillmarsh::Testing
