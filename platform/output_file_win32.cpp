/*
 * Writes a file on Windows through a WriteBuffer whose overflow and final flush go to
 * WriteThrough, which repeats WriteFile until every byte is taken. Close flushes the buffer, then
 * closes the handle, and reports either failure. The destructor flushes and closes a handle still
 * open, and swallows any error. After Close, even a failed one, Handle is INVALID_HANDLE_VALUE. A
 * later Write then throws ERROR_INVALID_HANDLE, and a second Close or the destructor does nothing.
 */
#include <windows.h>

#include <algorithm>

#include "platform/output_file.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"
#include "platform/write_buffer.h"

namespace Quillmarsh::Platform {

struct OutputFile::Impl {
  std::filesystem::path Path;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  WriteBuffer<kBufferSize> Buffer;

  void Flush() {
    Buffer.Flush([this](std::span<const std::byte> bytes) { WriteThrough(bytes); });
  }

  void WriteThrough(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
      // One WriteFile call takes at most 1 GiB, because its length is a DWORD; 3 GiB of full
      // writes goes in three calls.
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD count = 0;
      if (!WriteFile(Handle, bytes.data(), piece, &count, nullptr)) {
        Win32::ThrowLastError("cannot write file '" + Path.string() + "'");
      }
      // A call that succeeds yet takes no bytes would loop forever, so it is reported as a full
      // disk.
      if (count == 0)
        Win32::ThrowError(ERROR_DISK_FULL, "cannot write file '" + Path.string() + "'");
      bytes = bytes.subspan(count);
    }
  }
};

OutputFile::OutputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  // No sharing: nobody reads a package that is still being written.
  impl_->Handle = CreateFileW(Win32::FilePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (impl_->Handle == INVALID_HANDLE_VALUE) {
    Win32::ThrowLastError("cannot open file '" + path.string() + "'");
  }
}

OutputFile::~OutputFile() {
  if (impl_->Handle == INVALID_HANDLE_VALUE) return;
  try {
    impl_->Flush();
  } catch (...) {
    // The file is being abandoned after an earlier error; that one is reported.
  }
  CloseHandle(impl_->Handle);
}

void OutputFile::Write(std::span<const std::byte> bytes) {
  Impl& file = *impl_;
  if (file.Handle == INVALID_HANDLE_VALUE) {
    Win32::ThrowError(ERROR_INVALID_HANDLE, "cannot write file '" + file.Path.string() + "'");
  }
  file.Buffer.Write(bytes, [&file](std::span<const std::byte> piece) { file.WriteThrough(piece); });
}

void OutputFile::Close() {
  Impl& file = *impl_;
  if (file.Handle == INVALID_HANDLE_VALUE) return;
  const HANDLE handle = file.Handle;
  try {
    file.Flush();
  } catch (...) {
    // Cleared before closing, so the destructor neither flushes nor closes this handle again.
    file.Handle = INVALID_HANDLE_VALUE;
    CloseHandle(handle);
    throw;
  }
  // Cleared before CloseHandle, so even a failed close leaves nothing for the destructor to retry.
  file.Handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) Win32::ThrowLastError("cannot close file '" + file.Path.string() + "'");
}

}  // namespace Quillmarsh::Platform
