#pragma once

#include <cstdlib>
#include <ctime>

namespace Quillmarsh::Testing {

/// Sets the C library's time zone from a TZ text ("UTC+05"), as both the
/// POSIX and the Windows C library read it; nullptr returns to the system's.
inline void SetTimeZone(const char* zone) {
#ifdef _WIN32
  _putenv_s("TZ", zone == nullptr ? "" : zone);
  _tzset();
#else
  if (zone == nullptr) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", zone, 1);
  }
  ::tzset();
#endif
}

}  // namespace Quillmarsh::Testing
