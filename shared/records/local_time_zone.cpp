#include "shared/records/local_time_zone.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace Quillmarsh::Shared::Detail {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

#ifdef _WIN32
// The Windows C library knows instants from 1970 to 3000 only, and applies
// one yearly rule to every year. The Gregorian calendar, weekdays included,
// repeats every 400 years, so an instant outside is read at its place in a
// cycle inside.
constexpr std::int64_t kSecondsPer400Years = 146'097 * kSecondsPerDay;
constexpr std::int64_t kFirstKnown = 366 * kSecondsPerDay;                  // 1971-01-02
constexpr std::int64_t kLastKnown = kFirstKnown + 2 * kSecondsPer400Years;  // 2771

int ReadLocalFields(std::int64_t& utc_seconds, std::tm& fields) {
  static std::once_flag zone_read;
  std::call_once(zone_read, [] { ::_tzset(); });
  if (utc_seconds < kFirstKnown) {
    utc_seconds += (kFirstKnown - utc_seconds + kSecondsPer400Years - 1) / kSecondsPer400Years *
                   kSecondsPer400Years;
  } else if (utc_seconds > kLastKnown) {
    utc_seconds -= (utc_seconds - kLastKnown + kSecondsPer400Years - 1) / kSecondsPer400Years *
                   kSecondsPer400Years;
  }
  const auto at = static_cast<__time64_t>(utc_seconds);
  return ::_localtime64_s(&fields, &at);
}
#else
int ReadLocalFields(std::int64_t& utc_seconds, std::tm& fields) {
  // localtime_r need not read the zone itself; reading TZ on every call
  // would race with any thread that changes the environment.
  static std::once_flag zone_read;
  std::call_once(zone_read, [] { ::tzset(); });
  const auto at = static_cast<time_t>(utc_seconds);
  return ::localtime_r(&at, &fields) == nullptr ? errno : 0;
}
#endif

std::int64_t Search(std::int64_t local, UtcOffsetSource offset_at) {
  // Zone offsets stay within a day of UTC and change at most once in two
  // days, so a day either side lies before and after any change that can
  // touch this reading.
  const std::int64_t before = offset_at(local - kSecondsPerDay);
  const std::int64_t after = offset_at(local + kSecondsPerDay);
  if (offset_at(local - after) == after) return local - after;
  if (offset_at(local - before) == before) return local - before;
  return local - before;
}

}  // namespace

std::int64_t LocalUtcOffsetAt(std::int64_t utc_seconds) {
  std::int64_t read_at = utc_seconds;
  std::tm fields{};
  if (const int error = ReadLocalFields(read_at, fields); error != 0) {
    throw TimeZoneError("the local time zone has no offset for " + DescribeSeconds(utc_seconds) +
                        " UTC: " + std::generic_category().message(error));
  }
  return SecondsOfFields(fields) - read_at;
}

std::int64_t LocalToUtcSeconds(std::int64_t local_seconds, UtcOffsetSource offset_at) {
  // Each reading of the zone is whole, but the zone may change between two
  // of them; two searches in a row that agree read one and the same zone.
  constexpr int kAttempts = 4;
  std::int64_t previous = Search(local_seconds, offset_at);
  for (int attempt = 1; attempt < kAttempts; ++attempt) {
    const std::int64_t current = Search(local_seconds, offset_at);
    if (current == previous) return current;
    previous = current;
  }
  throw TimeZoneError("the local time zone kept changing while " + DescribeSeconds(local_seconds) +
                      " local time was converted to UTC");
}

std::int64_t SecondsOfFields(const std::tm& fields) {
  using namespace std::chrono;
  const year_month_day date{year(fields.tm_year + 1900),
                            month(static_cast<unsigned>(fields.tm_mon + 1)),
                            day(static_cast<unsigned>(fields.tm_mday))};
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  return (days * 24 + fields.tm_hour) * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

std::string DescribeSeconds(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const auto day_start = floor<days>(at);
  const year_month_day date{day_start};
  const hh_mm_ss clock{at - day_start};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace Quillmarsh::Shared::Detail
