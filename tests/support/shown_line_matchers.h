#pragma once

#include <gmock/gmock.h>

#include <string>

#include "tests/support/fake_console.h"

namespace Quillmarsh::Testing {

/// Matches a shown line whose text starts with prefix and holds detail
/// somewhere after it (an OS message, whose exact words the system gives), in
/// color on black.
inline auto LineStartingWith(const std::string& prefix, ConsoleColor color,
                             const std::string& detail) {
  using ::testing::AllOf;
  using ::testing::Field;
  return AllOf(
      Field(&ShownLine::Text, AllOf(::testing::StartsWith(prefix), ::testing::HasSubstr(detail))),
      Field(&ShownLine::Color, color), Field(&ShownLine::Background, ConsoleColor::Black));
}

}  // namespace Quillmarsh::Testing
