#pragma once

#include <filesystem>
#include <string_view>

namespace Quillmarsh::Testing {

/// A fresh folder under the system's temporary folder, removed with all it
/// holds when the object goes (immutable flags that a test set included).
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

/// Writes content to the file, creating missing parent folders.
void WriteFile(const std::filesystem::path& path, std::string_view content);
/// The whole content of the file.
std::string ReadFile(const std::filesystem::path& path);

/// Sets or clears the immutable attribute (chattr +i / -i). Returns false when
/// the file system or the system does not support it, so the caller can skip.
bool SetImmutable(const std::filesystem::path& path, bool immutable);

}  // namespace Quillmarsh::Testing
