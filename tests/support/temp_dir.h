#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Testing {

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

/// Writes text to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view content);
/// The whole content of a file.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace Quillmarsh::Testing
