#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {
namespace {

/// Whether a full name fits where the system takes no \\?\ form: a working
/// folder (with the separator the system adds) or a program's name.
bool FitsMaxPath(const std::wstring& full) { return full.size() + 1 < MAX_PATH; }

/// The 8.3 form of a full name that is too long for MAX_PATH, where the
/// volume keeps short names; otherwise the name as it was.
std::wstring ShortForm(const std::wstring& full) {
  if (FitsMaxPath(full)) return full;
  const std::wstring prefixed = Win32::FilePath(full);
  const DWORD size = GetShortPathNameW(prefixed.c_str(), nullptr, 0);
  if (size == 0) return full;
  std::wstring shortName(size, L'\0');
  const DWORD length = GetShortPathNameW(prefixed.c_str(), shortName.data(), size);
  if (length == 0 || length >= size) return full;
  shortName.resize(length);
  if (shortName.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + shortName.substr(8);
  if (shortName.starts_with(L"\\\\?\\")) return shortName.substr(4);
  return shortName;
}

}  // namespace

void StartProcess(const std::filesystem::path& program,
                  const std::filesystem::path& workingDirectory) {
  // The child starts in another folder, so a relative program path is fixed
  // against our own folder first, as the caller meant it.
  const std::filesystem::path executable = Win32::FullPathName(program);
  // Neither the program's name nor the working folder may be past MAX_PATH,
  // whatever its form (Wine's CreateProcessW even corrupts its own heap on
  // such a folder); their 8.3 forms, where the volume has them, serve for a
  // game installed that deep. The plain form: the child inherits the folder
  // as its working folder.
  const std::wstring application = ShortForm(executable.wstring());
  const std::wstring folder = ShortForm(Win32::FullPathName(workingDirectory));

  // The program's own name is its only argument, quoted since folders hold
  // blanks; a path cannot hold a double quote.
  std::wstring commandLine = L"\"" + executable.wstring() + L"\"";

  const auto what = [&] {
    return "cannot start '" + executable.string() + "' in '" + workingDirectory.string() + "'";
  };
  if (!FitsMaxPath(folder) || !FitsMaxPath(application)) {
    Win32::ThrowError(ERROR_FILENAME_EXCED_RANGE, what());
  }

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
