#include <windows.h>

#include <algorithm>

#include "platform/input_file.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

struct InputFile::Impl {
  std::filesystem::path Path;
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

InputFile::InputFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  // Other readers may come in; a writer, which could change what is read,
  // may not, and one already writing makes the open fail.
  impl_->Handle = CreateFileW(Win32::FilePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (impl_->Handle == INVALID_HANDLE_VALUE) {
    Win32::ThrowLastError("cannot open file '" + path.string() + "'");
  }
}

InputFile::~InputFile() { CloseHandle(impl_->Handle); }

std::size_t InputFile::Read(std::span<std::byte> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD count = 0;
  if (!ReadFile(impl_->Handle, buffer.data(), wanted, &count, nullptr)) {
    Win32::ThrowLastError("cannot read file '" + impl_->Path.string() + "'");
  }
  return count;
}

}  // namespace Quillmarsh::Platform
