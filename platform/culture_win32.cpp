/*
 * Reads the decimal and time separators of the user's default locale, keeping Culture's defaults
 * wherever Windows gives none or the locale name cannot be read.
 */
#include <windows.h>

#include "platform/culture.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {
namespace {

// One text of the locale's information; empty when Windows has none.
std::string LocaleText(const wchar_t* locale, LCTYPE type) {
  wchar_t text[16];
  const int length = GetLocaleInfoEx(locale, type, text, static_cast<int>(std::size(text)));
  // The length counts the closing null, so 1 is an empty text and 0 is a failure, such as a text
  // too long for the buffer.
  if (length <= 1) return {};
  return Win32::ToUtf8(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
}

}  // namespace

Culture CurrentCulture() {
  Culture culture;
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  if (GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) == 0) return culture;
  if (std::string decimal = LocaleText(locale, LOCALE_SDECIMAL); !decimal.empty()) {
    culture.DecimalSeparator = std::move(decimal);
  }
  if (std::string time = LocaleText(locale, LOCALE_STIME); !time.empty()) {
    culture.TimeSeparator = std::move(time);
  }
  return culture;
}

}  // namespace Quillmarsh::Platform
