/*
 * Rebuilds the arguments as UTF-8 from the process's UTF-16 command line, ignoring main's argc and
 * argv.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) Win32::ThrowLastError("cannot read the command line");
  std::vector<std::string> result;
  try {
    // Entry 0 is the program's own name, so it is skipped.
    for (int i = 1; i < count; ++i) result.push_back(Win32::ToUtf8(arguments[i]));
  } catch (...) {
    // The array must still be freed when a conversion throws.
    LocalFree(arguments);
    throw;
  }
  LocalFree(arguments);
  return result;
}

}  // namespace Quillmarsh::Platform
