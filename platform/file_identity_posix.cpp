/*
 * Fills a FileIdentity from stat, which follows links: the device and inode name the file, and
 * both timestamps become single nanosecond counts.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace Quillmarsh::Platform {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
  // A time of 2 seconds and 500 nanoseconds gives 2'000'000'500.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat info {};
  // Any failure of stat gives none.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{
      .Device = static_cast<std::uint64_t>(info.st_dev),
      .FileIndex = static_cast<std::uint64_t>(info.st_ino),
      .Size = static_cast<std::uint64_t>(info.st_size),
      .ModifiedNanoseconds = Nanoseconds(info.st_mtim),
      .ChangedNanoseconds = Nanoseconds(info.st_ctim),
  };
}

}  // namespace Quillmarsh::Platform
