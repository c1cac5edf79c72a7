#include <time.h>

#include <mutex>
#include <system_error>

#include "shared/records/local_time_zone.h"

namespace Quillmarsh::Shared::Detail {

std::int64_t LocalUtcOffsetAt(std::int64_t utc_seconds) {
  // The CRT reads the zone at _tzset; once per process, so a conversion never
  // races with a change of the environment.
  static std::once_flag zone_read;
  std::call_once(zone_read, [] { ::_tzset(); });
  const auto at = static_cast<__time64_t>(utc_seconds);
  std::tm fields{};
  // The CRT knows no zone before 1970 or after 3000; it says so here.
  if (const errno_t error = ::_localtime64_s(&fields, &at); error != 0) {
    throw TimeZoneError("the local time zone has no offset for " + DescribeSeconds(utc_seconds) +
                        " UTC: " + std::generic_category().message(error));
  }
  return SecondsOfFields(fields) - utc_seconds;
}

}  // namespace Quillmarsh::Shared::Detail
