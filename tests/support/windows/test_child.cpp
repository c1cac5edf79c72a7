// The child program of the Windows console and process tests.
//
//   quill_test_child            writes its working folder and command line
//                               to "started.txt" in its working folder
//   quill_test_child console    talks through the system console: a coloured
//                               line, two line reads, a key read
//   quill_test_child hold FILE RELEASE
//                               holds FILE open for reading, shared for reading
//                               only, and says "holding"; lets go once RELEASE
//                               exists (or after a minute)
#include <windows.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/win32_text.h"

namespace {

using Quillmarsh::Platform::ConsoleColor;
using Quillmarsh::Platform::Win32::ToUtf8;

int RecordStart() {
  wchar_t folder[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(std::size(folder)), folder);
  std::ofstream out("started.txt", std::ios::binary);
  out << ToUtf8(std::wstring_view(folder, length)) << '\n' << ToUtf8(GetCommandLineW()) << '\n';
  return out ? 0 : 1;
}

int TalkThroughTheConsole() {
  const auto console = Quillmarsh::Platform::MakeSystemConsole();
  console->Write("[stamp] ");
  console->SetForegroundColor(ConsoleColor::Red);
  console->SetBackgroundColor(ConsoleColor::DarkBlue);
  console->WriteLine(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93");
  console->ResetColor();
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> line = console->ReadLine();
    console->WriteLine(line ? "read: " + *line : "end of input");
  }
  console->ReadKey();
  console->WriteLine("done");
  return 0;
}

// Windows refuses to replace or delete a file that is open without
// FILE_SHARE_DELETE, as a running game holds its libraries.
int Hold(const wchar_t* file, const wchar_t* release) {
  const HANDLE held =
      CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const auto console = Quillmarsh::Platform::MakeSystemConsole();
  console->WriteLine("holding");
  for (int i = 0; i < 1200 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(50);
  }
  CloseHandle(held);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 1) return RecordStart();
  if (argc == 2 && std::wstring_view(argv[1]) == L"console") return TalkThroughTheConsole();
  if (argc == 4 && std::wstring_view(argv[1]) == L"hold") return Hold(argv[2], argv[3]);
  return 2;
}
