// The child program of the Windows console and process tests.
//
//   quill_test_child            writes its working folder and command line
//                               to "started.txt" in its working folder
//   quill_test_child console    talks through the system console: a coloured
//                               line, two line reads, a key read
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 1) return RecordStart();
  if (argc == 2 && std::wstring_view(argv[1]) == L"console") return TalkThroughTheConsole();
  return 2;
}
