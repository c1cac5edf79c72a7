#pragma once

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace Quillmarsh::Shared {

/// This machine's time zone gives no answer for a time, or changed while a
/// time was being converted.
class TimeZoneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace Detail {

/// The offset of local time from UTC, in seconds, at an instant given in
/// seconds since 1970-01-01 00:00:00 UTC; throws TimeZoneError where the
/// zone has no answer.
using UtcOffsetSource = std::int64_t (*)(std::int64_t utc_seconds);

/// This machine's zone, as the C library knows it. The zone is read from the
/// environment once per process (and again only when the process itself
/// asks the C library to), so a conversion never races with a change of the
/// environment. Served by the C library: localtime_r, or on Windows
/// _localtime64_s.
std::int64_t LocalUtcOffsetAt(std::int64_t utc_seconds);

/// The instant, in seconds since 1970 UTC, that a local wall-clock reading
/// (in seconds since 1970-01-01 00:00:00 of the local calendar) stands for.
/// A reading that occurs twice is the later instant (standard time where a
/// summer time ends); one that a forward jump skips is read on in the offset
/// in force before the jump. Throws
/// TimeZoneError when the zone has no answer or keeps changing meanwhile.
std::int64_t LocalToUtcSeconds(std::int64_t local_seconds, UtcOffsetSource offset_at);

/// The calendar fields as seconds since 1970-01-01 00:00:00 of the same
/// calendar.
std::int64_t SecondsOfFields(const std::tm& fields);

/// "yyyy-MM-dd HH:mm:ss" of seconds since 1970-01-01 00:00:00, for messages.
std::string DescribeSeconds(std::int64_t seconds);

}  // namespace Detail
}  // namespace Quillmarsh::Shared
