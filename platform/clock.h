#pragma once

#include <memory>

namespace Quillmarsh::Platform {

/// A local calendar time to the second.
struct LocalDateTime {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

/// The local wall clock; abstract so tests can fix the time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
};

/// Local time of the system clock in the process's time zone.
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace Quillmarsh::Platform
