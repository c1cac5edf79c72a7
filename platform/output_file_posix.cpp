#include <fcntl.h>

#include <cerrno>

#include "platform/output_file.h"
#include "platform/posix_io.h"
#include "platform/write_buffer.h"

namespace Quillmarsh::Platform {

struct OutputFile::Impl {
  std::filesystem::path Path;
  Posix::UniqueFd Fd;
  WriteBuffer<kBufferSize> Buffer;
  // What is written goes on to the disk in steps of kWriteBackStep, so a
  // later flush of the file system does not find the whole file still to
  // write.
  static constexpr off_t kWriteBackStep = 8 * 1024 * 1024;
  off_t Written = 0;
  off_t WrittenBack = 0;

  void Flush() {
    Buffer.Flush([this](std::span<const std::byte> bytes) { WriteThrough(bytes); });
  }

  void WriteThrough(std::span<const std::byte> bytes) {
    if (const int error = Posix::WriteAll(Fd.get(), bytes); error != 0) {
      Posix::ThrowSystemError(error, "cannot write file", Path);
    }
    Written += static_cast<off_t>(bytes.size());
    if (Written - WrittenBack >= kWriteBackStep) {
      // Only a hint: it starts the write-back and waits for nothing.
      ::sync_file_range(Fd.get(), WrittenBack, Written - WrittenBack, SYNC_FILE_RANGE_WRITE);
      WrittenBack = Written;
    }
  }
};

OutputFile::OutputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  impl_->Fd = Posix::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (!impl_->Fd) Posix::ThrowSystemError(errno, "cannot open file", path);
}

OutputFile::~OutputFile() {
  if (!impl_->Fd) return;
  try {
    impl_->Flush();
  } catch (...) {
    // The file is being abandoned after an earlier error; that one is reported.
  }
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  Impl& file = *impl_;
  if (!file.Fd) Posix::ThrowSystemError(EBADF, "cannot write file", file.Path);
  file.Buffer.Write(bytes, [&file](std::span<const std::byte> piece) { file.WriteThrough(piece); });
}

void OutputFile::Close() {
  Impl& file = *impl_;
  if (!file.Fd) return;
  try {
    file.Flush();
  } catch (...) {
    file.Fd = Posix::UniqueFd();
    throw;
  }
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (file.Fd.Close() != 0 && errno != EINTR) {
    Posix::ThrowSystemError(errno, "cannot close file", file.Path);
  }
}

}  // namespace Quillmarsh::Platform
