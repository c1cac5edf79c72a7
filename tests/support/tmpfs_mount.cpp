#include "tests/support/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Quillmarsh::Testing {

TmpfsMount::TmpfsMount(std::filesystem::path folder, int mebibytes) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + std::to_string(mebibytes) + "m";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
}

TmpfsMount::~TmpfsMount() {
  if (Supported()) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace Quillmarsh::Testing
