#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

void StartProcess(const std::filesystem::path& program,
                  const std::filesystem::path& workingDirectory) {
  // The child starts in another folder, so a relative program path is fixed
  // against our own folder first, as the caller meant it.
  const std::filesystem::path executable = std::filesystem::absolute(program);
  const std::wstring application = Win32::FilePath(executable);
  const std::wstring folder = Win32::FilePath(std::filesystem::absolute(workingDirectory));

  // The program's own name is its only argument, quoted since folders hold
  // blanks; a path cannot hold a double quote.
  std::wstring commandLine = L"\"" + executable.wstring() + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The file itself, not a shell: no associations, no search along PATH, and
  // no handles of ours inherited by the game.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    Win32::ThrowLastError("cannot start '" + executable.string() + "' in '" +
                          workingDirectory.string() + "'");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace Quillmarsh::Platform
