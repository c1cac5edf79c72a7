#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Quillmarsh::Testing {

/// A tmpfs of the given size mounted on a folder (created when missing) for
/// the object's life; detached lazily at the end, so that nothing still open
/// in it keeps it mounted. Mounting needs root: check Supported() and skip the
/// case with Reason() when it is false.
class TmpfsMount {
 public:
  TmpfsMount(std::filesystem::path folder, int mebibytes);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Supported() const { return reason_.empty(); }
  /// Why the mount failed, in the OS's words.
  const std::string& Reason() const { return reason_; }

  /// The inodes in use now; tmpfs counts each further hard link as one.
  std::uintmax_t UsedInodes() const;
  /// Allows count inodes from now on (at least those in use): a file system
  /// with no inode left, without filling it with files. False when the
  /// remount fails.
  bool LimitInodes(std::uintmax_t count);

 private:
  std::filesystem::path folder_;
  std::string reason_;
};

}  // namespace Quillmarsh::Testing
