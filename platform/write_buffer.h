#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>

namespace Quillmarsh::Platform {

/// The write buffer of an output file, shared by its backends: each passes
/// the call that takes bytes to its file.
template <std::size_t Size>
class WriteBuffer {
 public:
  /// Keeps bytes while they fit; otherwise writes out what is kept, then
  /// bytes themselves when they are at least a bufferful (a copy would gain
  /// nothing) or keeps them.
  template <class WriteThrough>
  void Write(std::span<const std::byte> bytes, WriteThrough&& writeThrough) {
    if (bytes.size() <= buffer_.size() - buffered_) {
      std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
      buffered_ += bytes.size();
      return;
    }
    Flush(writeThrough);
    if (bytes.size() >= buffer_.size()) {
      writeThrough(bytes);
      return;
    }
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    buffered_ = bytes.size();
  }

  /// Writes out what is kept.
  template <class WriteThrough>
  void Flush(WriteThrough&& writeThrough) {
    const std::size_t count = buffered_;
    // Dropped whatever happens: after a failed write the file's end is unknown,
    // and writing the same bytes again later could only misplace them.
    buffered_ = 0;
    writeThrough(std::span<const std::byte>(buffer_.data(), count));
  }

 private:
  std::array<std::byte, Size> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace Quillmarsh::Platform
