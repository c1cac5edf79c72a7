#include "shared/records/date_time.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>

namespace Quillmarsh::Shared {

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (ticks < MinTicks || ticks > MaxTicks) {
    throw std::out_of_range("date-time ticks " + std::to_string(ticks) +
                            " lie outside 0001-01-01 to 9999-12-31");
  }
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ != DateTimeKind::Local) return DateTime(ticks_, DateTimeKind::Utc);

  const std::int64_t unix_ticks = ticks_ - UnixEpochTicks;
  std::int64_t seconds = unix_ticks / TicksPerSecond;
  std::int64_t fraction = unix_ticks % TicksPerSecond;
  if (fraction < 0) {
    fraction += TicksPerSecond;
    --seconds;
  }
  // Split the local wall-clock time into its fields and let the C library
  // apply this machine's zone rules, daylight saving included.
  using namespace std::chrono;
  const sys_seconds wall{std::chrono::seconds(seconds)};
  const auto day = floor<days>(wall);
  const year_month_day date{day};
  const hh_mm_ss clock{wall - day};
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_isdst = -1;
  errno = 0;
  const std::time_t utc = std::mktime(&fields);
  std::int64_t result;
  if (utc == static_cast<std::time_t>(-1) && errno != 0) {
    result = ticks_;  // no zone rule applies this far out; keep the wall time
  } else {
    result = UnixEpochTicks + static_cast<std::int64_t>(utc) * TicksPerSecond + fraction;
  }
  if (result < MinTicks) result = MinTicks;
  if (result > MaxTicks) result = MaxTicks;
  return DateTime(result, DateTimeKind::Utc);
}

}  // namespace Quillmarsh::Shared
