#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "platform/culture.h"

namespace Quillmarsh::Platform {
namespace {

// POSIX has no time separator of its own; the locale's time format shows it
// between the hour and the minute ("%H:%M:%S", or "%T" for a colon).
std::string TimeSeparatorOf(std::string_view format) {
  const auto hour = format.find("%H");
  if (hour == std::string_view::npos) return ":";
  const auto rest = format.substr(hour + 2);
  const auto next = rest.find('%');
  const auto separator = rest.substr(0, next);
  return separator.empty() ? ":" : std::string(separator);
}

}  // namespace

Culture CurrentCulture() {
  Culture culture;
  // "" asks for the locale the environment names, in POSIX order (LC_ALL,
  // then the category's own variable, then LANG). An uninstalled locale
  // leaves the defaults.
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    if (radix != nullptr && *radix != '\0') culture.DecimalSeparator = radix;
    freelocale(numeric);
  }
  if (locale_t time = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    const char* format = nl_langinfo_l(T_FMT, time);
    if (format != nullptr) culture.TimeSeparator = TimeSeparatorOf(format);
    freelocale(time);
  }
  return culture;
}

}  // namespace Quillmarsh::Platform
