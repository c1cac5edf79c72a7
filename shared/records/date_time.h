#pragma once

#include <cstdint>

namespace Quillmarsh::Shared {

/// Whether a date-time is in UTC, in the local time of this machine, or not
/// said.
enum class DateTimeKind { Unspecified, Utc, Local };

/// A calendar date and time of day in 100-nanosecond ticks counted from
/// 0001-01-01 00:00:00, up to 9999-12-31 23:59:59.9999999, with its kind.
/// The default is 0001-01-01 00:00:00 of unspecified kind.
class DateTime {
 public:
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t MinTicks = 0;
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;
  /// Ticks of 1970-01-01 00:00:00.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  constexpr DateTime() = default;
  /// Throws std::out_of_range for ticks outside MinTicks..MaxTicks.
  DateTime(std::int64_t ticks, DateTimeKind kind);

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr DateTimeKind Kind() const { return kind_; }

  /// The same instant in UTC: a local time goes through this machine's time
  /// zone (clamped to the range at its ends), any other is taken as UTC.
  /// Throws TimeZoneError (local_time_zone.h) when the zone has no answer.
  DateTime ToUniversalTime() const;

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace Quillmarsh::Shared
