#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"
#include "platform/zip_archive.h"
#include "platform/zip_extraction_target.h"

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + Utf8FromPath(path) + "'"; }

fs::path Below(const fs::path& destination, const std::vector<std::string>& parts,
               std::size_t count) {
  fs::path path = destination;
  for (std::size_t i = 0; i < count; ++i) path /= PathFromUtf8(parts[i]);
  return path;
}

bool IsLinkOrMountPoint(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

/// Makes sure each folder on the way exists and is a plain folder: a link or
/// junction standing anywhere on it is refused rather than followed.
void EnsureFolders(const fs::path& destination, const std::vector<std::string>& parts,
                   std::size_t count, bool create) {
  fs::path path = destination;
  for (std::size_t i = 0; i < count; ++i) {
    path /= PathFromUtf8(parts[i]);
    const std::wstring name = Win32::FilePath(path);
    if (create && !CreateDirectoryW(name.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) {
        Win32::ThrowError(error, "cannot create folder " + Quoted(path));
      }
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Win32::ThrowLastError("cannot open folder " + Quoted(path));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Win32::ThrowError(ERROR_DIRECTORY, "cannot open folder " + Quoted(path));
    }
    if (IsLinkOrMountPoint(attributes)) {
      Win32::ThrowError(ERROR_CANT_ACCESS_FILE,
                        "cannot open folder " + Quoted(path) + ", which is a link");
    }
  }
}

class Win32File final : public ExtractedFile {
 public:
  Win32File(HANDLE handle, fs::path path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, data, piece, &written, nullptr)) {
        Win32::ThrowLastError("cannot write file " + Quoted(path_));
      }
      if (written == 0) Win32::ThrowError(ERROR_DISK_FULL, "cannot write file " + Quoted(path_));
      data += written;
      size -= written;
    }
  }

  void Close() override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle)) Win32::ThrowLastError("cannot write file " + Quoted(path_));
  }

 private:
  HANDLE handle_;
  fs::path path_;
};

class Win32Target final : public ExtractionTarget {
 public:
  explicit Win32Target(fs::path destination) : destination_(std::move(destination)) {}

  void CreateFolders(const std::vector<std::string>& parts, std::size_t count) override {
    EnsureFolders(destination_, parts, count, true);
  }

  // Windows keeps no Unix permission bits; a recorded mode has nothing to
  // map to, and a read-only attribute would only block the next update.
  std::unique_ptr<ExtractedFile> StartFile(const std::vector<std::string>& parts,
                                           std::optional<unsigned>) override {
    EnsureFolders(destination_, parts, parts.size() - 1, false);
    const fs::path path = Below(destination_, parts, parts.size());
    const std::wstring name = Win32::FilePath(path);
    // Whatever stands at the path is replaced, never written through: a link
    // is removed as the link itself.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               ? IsLinkOrMountPoint(attributes) && RemoveDirectoryW(name.c_str())
                               : DeleteFileW(name.c_str());
      if (!removed) {
        const DWORD error =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLinkOrMountPoint(attributes)
                ? Win32::ErrorDirectoryNotSupported
                : GetLastError();
        Win32::ThrowError(error, "cannot replace file " + Quoted(path));
      }
    }
    // No sharing while it is written; CREATE_NEW also refuses whatever took
    // the name meanwhile.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      Win32::ThrowLastError("cannot create file " + Quoted(path));
    }
    return std::make_unique<Win32File>(handle, path);
  }

 private:
  fs::path destination_;
};

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

/// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (with the superscript digits 1, 2
/// and 3 too, which Windows also reads as the ports' numbers), CONIN$ and
/// CONOUT$, with or without an extension, name devices in every folder.
bool IsDeviceName(std::string_view part) {
  const std::string stem = UpperAscii(part.substr(0, part.find('.')));
  std::string_view trimmed = stem;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kDevices.begin(), kDevices.end(), trimmed) != kDevices.end()) return true;
  if (!trimmed.starts_with("COM") && !trimmed.starts_with("LPT")) return false;
  const std::string_view number = trimmed.substr(3);
  // The superscripts in UTF-8: U+00B9, U+00B2, U+00B3.
  static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                    "\xC2\xB3"};
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace

std::unique_ptr<ExtractionTarget> OpenExtractionTarget(const fs::path& destination) {
  CreateFolders(destination);
  return std::make_unique<Win32Target>(destination);
}

zip_source_t* OpenArchiveSource(const fs::path& archive, zip_error_t* error) {
  return zip_source_win32w_create(Win32::FilePath(archive).c_str(), 0, -1, error);
}

// Windows compares file names without regard to case, by upper-casing each
// UTF-16 unit on its own, independent of any language's rules; the
// invariant locale's simple upper-casing is that mapping.
std::string PathKey(const std::string& path) {
  const std::wstring wide = Win32::ToUtf16(path);
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                    nullptr, nullptr, 0) != size) {
    Win32::ThrowLastError("cannot compare the entry name '" + path + "'");
  }
  return Win32::ToUtf8(upper);
}

// A colon would name a stream of another file, a device name the device
// itself, and a name ending in a dot or a blank would lose it: none of them
// lands as the file it says.
void CheckEntryNameForSystem(const std::string& name, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part.find(':') != std::string::npos || IsDeviceName(part) || part.back() == '.' ||
        part.back() == ' ') {
      throw ZipError("entry '" + name + "' has a name that Windows cannot hold as a file");
    }
  }
}

}  // namespace Quillmarsh::Platform
