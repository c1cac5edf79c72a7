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
  const std::filesystem::path executable = Win32::FullPathName(program);
  const std::wstring application = Win32::FilePath(executable);
  // The plain form: the child inherits it as its working folder.
  const std::wstring folder = Win32::FullPathName(workingDirectory);

  // The program's own name is its only argument, quoted since folders hold
  // blanks; a path cannot hold a double quote.
  std::wstring commandLine = L"\"" + executable.wstring() + L"\"";

  const auto what = [&] {
    return "cannot start '" + executable.string() + "' in '" + workingDirectory.string() + "'";
  };
  // No process can start in a folder past MAX_PATH (less room for the
  // separator the system adds), whatever its form; Wine's CreateProcessW
  // even corrupts its own heap on one.
  if (folder.size() + 1 >= MAX_PATH) Win32::ThrowError(ERROR_FILENAME_EXCED_RANGE, what());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The file itself, not a shell: no associations, no search along PATH, and
  // no handles of ours inherited by the game.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    Win32::ThrowLastError(what());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace Quillmarsh::Platform
