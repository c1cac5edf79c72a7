#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/culture.h"

namespace {

// The separators the user's locale is expected to have, when the run names
// one (scripts/test-windows.sh runs this suite again under a Finnish locale).
std::string Expected(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? std::string() : std::string(value);
}

TEST(CultureWin32Test, SeparatorsComeFromTheUsersLocale) {
  const Quillmarsh::Platform::Culture culture = Quillmarsh::Platform::CurrentCulture();
  EXPECT_FALSE(culture.DecimalSeparator.empty());
  EXPECT_FALSE(culture.TimeSeparator.empty());
  const std::string decimal = Expected("QUILL_EXPECTED_DECIMAL_SEPARATOR");
  const std::string time = Expected("QUILL_EXPECTED_TIME_SEPARATOR");
  if (decimal.empty() && time.empty()) {
    GTEST_SKIP() << "no expected locale named (QUILL_EXPECTED_DECIMAL_SEPARATOR); the user's "
                 << "locale here gives '" << culture.DecimalSeparator << "' and '"
                 << culture.TimeSeparator << "'";
  }
  if (!decimal.empty()) {
    EXPECT_EQ(culture.DecimalSeparator, decimal);
  }
  if (!time.empty()) {
    EXPECT_EQ(culture.TimeSeparator, time);
  }
}

}  // namespace
