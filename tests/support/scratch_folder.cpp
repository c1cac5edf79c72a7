/*
 * Creates a uniquely named folder under the temporary folder and removes it, with everything in
 * it, at the end. Before removing, it clears any immutable flag a test set, because immutable
 * files block removal. It also holds whole-file read and write helpers and the ioctl-based flag
 * setter.
 */
#include "tests/support/scratch_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Quillmarsh::Testing {

namespace {

void ClearImmutableBelow(const std::filesystem::path& root) {
  std::error_code ec;
  SetImmutable(root, false);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped so that the flag of a target outside the folder is never touched.
    if (!it->is_symlink()) SetImmutable(it->path(), false);
  }
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer, in place, with the name of the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot create scratch folder");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  ClearImmutableBelow(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SetImmutable(const std::filesystem::path& path, bool immutable) {
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The flags read first are written back with only the immutable bit changed, so the file's
    // other attributes stay as they were.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace Quillmarsh::Testing
