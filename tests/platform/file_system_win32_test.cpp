#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/file_system.h"
#include "platform/win32_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Quillmarsh::Platform;
using Quillmarsh::Testing::TempDir;

/// A new file with its folders.
void Write(const fs::path& file, const std::string& content) {
  CreateFolders(file.parent_path());
  AppendToFile(file, content);
}

/// The working folder as Windows gives it, with a separator at its end.
std::wstring WorkingFolder() {
  // Called with a zero size, GetCurrentDirectoryW returns the length needed including the
  // terminating null; the second call returns the length written without it, so the resize drops
  // the null.
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  if (!folder.ends_with(L'\\')) folder += L'\\';
  return folder;
}

TEST(FileSystemWin32Test, EveryPathReachesWindowsInItsFullPrefixedForm) {
  const std::wstring working = WorkingFolder();
  struct Case {
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"short.txt", L"\\\\?\\" + working + L"short.txt"},
      {L"a/./b/../c.txt", L"\\\\?\\" + working + L"a\\c.txt"},
      {L"C:\\Games/Quillmarsh\\..\\Other", L"\\\\?\\C:\\Games\\Other"},
      {L"\\\\server\\share\\folder\\file.dll", L"\\\\?\\UNC\\server\\share\\folder\\file.dll"},
      {L"\\\\?\\C:\\already\\full", L"\\\\?\\C:\\already\\full"},
      {L"C:\\" + std::wstring(300, L'x'), L"\\\\?\\C:\\" + std::wstring(300, L'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Win32::FilePath(c.path), c.expected) << fs::path(c.path).string();
  }
}

/// A junction at link leading to target, made as mklink /J makes one; false
/// when the system makes none.
bool MakeJunction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(Win32::FilePath(link).c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + Win32::FullPathName(target);
  const std::wstring print = Win32::FullPathName(target);
  // REPARSE_DATA_BUFFER's mount-point form, which MinGW-w64's user headers
  // leave out: tag, sizes, then the two names one after the other.
  struct Header {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteOffset;
    WORD SubstituteLength;
    WORD PrintOffset;
    WORD PrintLength;
  };
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(Header) + names);
  Header header{};
  header.Tag = IO_REPARSE_TAG_MOUNT_POINT;
  // DataLength counts every byte after Tag, DataLength and Reserved: the four offset and length
  // words (8 bytes) plus both names, 32 in the C:\t example.
  header.DataLength = static_cast<WORD>(8 + names);
  header.SubstituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  // SubstituteOffset stays 0 from the zero initialisation; the print name starts just past the
  // substitute name and its null, at 16 in the example.
  header.PrintOffset = static_cast<WORD>(header.SubstituteLength + sizeof(wchar_t));
  header.PrintLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(),
              (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + sizeof header + header.PrintOffset, print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));

  // A folder can be opened only with backup semantics, and FILE_FLAG_OPEN_REPARSE_POINT makes the
  // handle refer to the link itself rather than to what it leads to.
  const HANDLE handle =
      CreateFileW(Win32::FilePath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(handle);
  const DWORD attributes = GetFileAttributesW(Win32::FilePath(link).c_str());
  return made && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(FileSystemWin32Test, JunctionsAreRemovedAsThemselvesAndNeverEntered) {
  TempDir dir;
  Write(dir / "outside" / "keep.txt", "keep");
  Write(dir / "tree" / "own.txt", "own");
  if (!MakeJunction(dir / "tree" / "junction", dir / "outside") ||
      !MakeJunction(dir / "top junction", dir / "outside")) {
    GTEST_SKIP() << "this system makes no junctions (Wine has no FSCTL_SET_REPARSE_POINT)";
  }

  // Only own.txt may be listed: keep.txt can be reached through the junction, so seeing it would
  // mean the listing entered the link.
  EXPECT_EQ(ListFilesBelow(dir / "tree"), std::vector<fs::path>{dir / "tree" / "own.txt"});
  RemoveTree(dir / "top junction");
  RemoveTree(dir / "tree");

  EXPECT_FALSE(NameExists(dir / "top junction"));
  EXPECT_FALSE(NameExists(dir / "tree"));
  // Had either removal followed its junction, the target's file would be gone.
  EXPECT_EQ(KindOf(dir / "outside" / "keep.txt"), FileKind::Regular);
}

}  // namespace
