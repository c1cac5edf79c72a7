/*
 * Gives Windows error codes a std::error_category. ErrorCategory hands out one shared instance,
 * ThrowError wraps a code and its text in std::system_error with that category, and ThrowLastError
 * takes the code from GetLastError. The category maps common codes onto portable std::errc
 * conditions and takes its messages from the system, in UTF-8.
 */
#include "platform/win32_error.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace Quillmarsh::Platform::Win32 {
namespace {

class Win32ErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }

  // So that callers and tests can ask portable questions of a Windows code.
  std::error_condition default_error_condition(int code) const noexcept override {
    // Example: ERROR_SHARING_VIOLATION then compares equal to std::errc::permission_denied.
    switch (static_cast<DWORD>(code)) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
        return std::errc::no_such_file_or_directory;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::permission_denied;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_DIRECTORY:
        return std::errc::not_a_directory;
      case ErrorDirectoryNotSupported:
        return std::errc::is_a_directory;
      case ERROR_INVALID_PARAMETER:
        return std::errc::invalid_argument;
      case ERROR_NOT_SAME_DEVICE:
        return std::errc::cross_device_link;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return std::errc::not_enough_memory;
      default:
        // An unmapped code equals only the condition with that same code in this category.
        return {code, *this};
    }
  }

  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, hence the LocalFree
    // below; language 0 lets the system choose the language.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Windows error " + std::to_string(code);
    std::wstring_view message(text, length);
    // System messages end with a line break, which is trimmed so the text fits inside a longer
    // message.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
      message.remove_suffix(1);
    }
    std::string result = ToUtf8(message);
    LocalFree(text);
    return result;
  }
};

}  // namespace

const std::error_category& ErrorCategory() {
  // One instance serves the whole program, because error categories compare by address.
  static const Win32ErrorCategory category;
  return category;
}

void ThrowError(unsigned long code, const std::string& what) {
  throw std::system_error(static_cast<int>(code), ErrorCategory(), what);
}

void ThrowLastError(const std::string& what) { ThrowError(GetLastError(), what); }

}  // namespace Quillmarsh::Platform::Win32
