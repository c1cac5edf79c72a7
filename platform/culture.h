#pragma once

#include <string>

namespace Quillmarsh::Platform {

/// The parts of the user's culture that the updater formats with.
struct Culture {
  std::string DecimalSeparator = ".";
  std::string TimeSeparator = ":";
};

/// The culture of the environment's POSIX locale (LC_ALL, then LC_NUMERIC or
/// LC_TIME, then LANG), read without changing the process's global locale.
Culture CurrentCulture();

}  // namespace Quillmarsh::Platform
