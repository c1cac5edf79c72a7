#pragma once

#include <filesystem>

namespace Quillmarsh::Testing {

/// Sets the immutable attribute of a file or folder (as chattr +i does) for
/// the object's life, so that even root cannot change it. Not every file
/// system supports it: check Supported() and skip the case when it is false.
class ImmutableFlag {
 public:
  explicit ImmutableFlag(std::filesystem::path path);
  ~ImmutableFlag();
  ImmutableFlag(const ImmutableFlag&) = delete;
  ImmutableFlag& operator=(const ImmutableFlag&) = delete;

  bool Supported() const { return supported_; }

 private:
  std::filesystem::path path_;
  bool supported_;
};

}  // namespace Quillmarsh::Testing
