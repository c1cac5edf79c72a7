/*
 * Builds range-checked date-times and converts local ones to UTC through this machine's zone,
 * working in whole seconds plus a sub-second tick fraction.
 */
#include "shared/records/date_time.h"

#include <stdexcept>
#include <string>

#include "shared/records/local_time_zone.h"

namespace Quillmarsh::Shared {

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (ticks < MinTicks || ticks > MaxTicks) {
    throw std::out_of_range("date-time ticks " + std::to_string(ticks) +
                            " lie outside 0001-01-01 to 9999-12-31");
  }
}

DateTime DateTime::ToUniversalTime() const {
  // Utc and Unspecified both keep their ticks and are only relabelled Utc.
  if (kind_ != DateTimeKind::Local) return DateTime(ticks_, DateTimeKind::Utc);

  const std::int64_t unix_ticks = ticks_ - UnixEpochTicks;
  std::int64_t seconds = unix_ticks / TicksPerSecond;
  std::int64_t fraction = unix_ticks % TicksPerSecond;
  // Floors to the earlier second, also before 1970: -15,000,000 ticks give -1 and -5,000,000, then
  // -2 and 5,000,000.
  if (fraction < 0) {
    fraction += TicksPerSecond;
    --seconds;
  }
  const std::int64_t utc = Detail::LocalToUtcSeconds(seconds, &Detail::LocalUtcOffsetAt);
  std::int64_t result = UnixEpochTicks + utc * TicksPerSecond + fraction;
  if (result < MinTicks) result = MinTicks;
  if (result > MaxTicks) result = MaxTicks;
  return DateTime(result, DateTimeKind::Utc);
}

}  // namespace Quillmarsh::Shared
