#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

namespace Quillmarsh::Platform {

/// A file opened for writing only, created or emptied, behind a 4096-byte
/// write buffer. Errors are std::system_error with the OS's message and the
/// file's path. Close() reports a failure to write out the buffer; the
/// destructor closes a file still open on a best-effort basis and never throws.
/// What is written starts on its way to the disk as the file grows, so a flush
/// of the file system soon after has little of it left to write.
class OutputFile {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  explicit OutputFile(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Takes all of bytes; what does not fit the buffer goes to the disk now.
  void Write(std::span<const std::byte> bytes);
  /// Writes out the buffer and closes the file; does nothing the second time.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Quillmarsh::Platform
