#pragma once

#include <string>

namespace Quillmarsh::Platform {

/// The parts of the user's culture that the updater formats with.
struct Culture {
  std::string DecimalSeparator = ".";
  std::string TimeSeparator = ":";
};

/// The user's culture: on POSIX the environment's locale (LC_ALL, then
/// LC_NUMERIC or LC_TIME, then LANG), on Windows the user's default locale;
/// read without changing the process's global locale.
Culture CurrentCulture();

}  // namespace Quillmarsh::Platform
