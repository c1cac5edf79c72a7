#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace Quillmarsh::Testing {

/// Whether this Windows program runs under Wine, which stands in for Windows
/// in most but not all respects; a test that meets one of the gaps skips.
inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace Quillmarsh::Testing
