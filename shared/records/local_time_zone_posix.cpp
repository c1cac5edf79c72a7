#include <time.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "shared/records/local_time_zone.h"

namespace Quillmarsh::Shared::Detail {

std::int64_t LocalUtcOffsetAt(std::int64_t utc_seconds) {
  // localtime_r need not read the zone itself, and reading TZ on every call
  // would race with any thread that changes the environment.
  static std::once_flag zone_read;
  std::call_once(zone_read, [] { ::tzset(); });
  const auto at = static_cast<time_t>(utc_seconds);
  std::tm fields{};
  if (::localtime_r(&at, &fields) == nullptr) {
    const int error = errno;
    throw TimeZoneError("the local time zone has no offset for " + DescribeSeconds(utc_seconds) +
                        " UTC: " + std::generic_category().message(error));
  }
  return SecondsOfFields(fields) - utc_seconds;
}

}  // namespace Quillmarsh::Shared::Detail
