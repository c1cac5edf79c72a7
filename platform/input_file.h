#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

namespace Quillmarsh::Platform {

/// An existing file opened for reading only; closed by the destructor.
/// Errors are std::system_error with the OS's message and the file's path.
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Reads at most buffer.size() bytes; 0 at the end of the file.
  std::size_t Read(std::span<std::byte> buffer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Quillmarsh::Platform
