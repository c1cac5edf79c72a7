// Local wall-clock readings to UTC: the rules at a zone's changes, through a
// zone of the test's own and through the C library's reading of TZ.
#include "shared/records/local_time_zone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "shared/records/date_time.h"
#include "tests/support/message_pack_test_util.h"
#include "tests/support/time_zone.h"

namespace Quillmarsh::Tests {
namespace {

using Shared::DateTime;
using Shared::DateTimeKind;
using Shared::TimeZoneError;
using Shared::Detail::LocalToUtcSeconds;

std::int64_t Seconds(int year, unsigned month, unsigned day, int hour, int minute = 0) {
  return (TicksOf(year, month, day, hour, minute) - DateTime::UnixEpochTicks) /
         DateTime::TicksPerSecond;
}

// Central European time in 2024: +1 h, +2 h from 2024-03-31 01:00 UTC until
// 2024-10-27 01:00 UTC.
std::int64_t CentralEurope2024(std::int64_t utc) {
  const bool summer = utc >= Seconds(2024, 3, 31, 1) && utc < Seconds(2024, 10, 27, 1);
  return summer ? 7200 : 3600;
}

struct Reading {
  const char* what;
  std::int64_t local;
  std::int64_t utc;
};

const Reading kReadings[] = {
    {"winter", Seconds(2024, 1, 15, 12), Seconds(2024, 1, 15, 11)},
    {"summer", Seconds(2024, 7, 1, 12), Seconds(2024, 7, 1, 10)},
    {"last reading before the jump", Seconds(2024, 3, 31, 1, 59), Seconds(2024, 3, 31, 0, 59)},
    {"skipped by the jump: read on in winter time", Seconds(2024, 3, 31, 2, 30),
     Seconds(2024, 3, 31, 1, 30)},
    {"first reading after the jump", Seconds(2024, 3, 31, 3), Seconds(2024, 3, 31, 1)},
    {"last reading before the overlap", Seconds(2024, 10, 27, 1, 59),
     Seconds(2024, 10, 26, 23, 59)},
    {"occurs twice: the later, in winter time", Seconds(2024, 10, 27, 2, 30),
     Seconds(2024, 10, 27, 1, 30)},
    {"after the overlap", Seconds(2024, 10, 27, 3), Seconds(2024, 10, 27, 2)},
};

TEST(LocalTimeZoneTest, ChangesOfAZoneFollowTheirRules) {
  for (const Reading& reading : kReadings) {
    EXPECT_EQ(LocalToUtcSeconds(reading.local, &CentralEurope2024), reading.utc) << reading.what;
  }
}

TEST(LocalTimeZoneTest, TheCLibrarysZoneFollowsTheSameRules) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C library reads no summer-time rules from TZ";
#endif
  Testing::SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  for (const Reading& reading : kReadings) {
    const DateTime local(DateTime::UnixEpochTicks + reading.local * DateTime::TicksPerSecond + 7,
                         DateTimeKind::Local);
    EXPECT_EQ(local.ToUniversalTime(),
              DateTime(DateTime::UnixEpochTicks + reading.utc * DateTime::TicksPerSecond + 7,
                       DateTimeKind::Utc))
        << reading.what;
  }
  // The ends of the range convert too, clamped where UTC lies beyond them.
  EXPECT_EQ(DateTime(0, DateTimeKind::Local).ToUniversalTime().Ticks(), 0);
  EXPECT_EQ(DateTime(DateTime::MaxTicks, DateTimeKind::Local).ToUniversalTime().Ticks(),
            DateTime::MaxTicks - 3600 * DateTime::TicksPerSecond);
  Testing::SetTimeZone(nullptr);
}

std::int64_t NoZone(std::int64_t) { throw TimeZoneError("no zone here"); }

std::atomic<int> calls{0};
std::int64_t Flickering(std::int64_t) { return 60 * ++calls; }  // new with every reading
std::int64_t ChangesOnce(std::int64_t) { return ++calls <= 2 ? 0 : 3600; }

TEST(LocalTimeZoneTest, AZoneWithoutAnAnswerOrThatKeepsChangingIsAnError) {
  EXPECT_THROW(LocalToUtcSeconds(Seconds(2024, 1, 1, 0), &NoZone), TimeZoneError);
  try {
    LocalToUtcSeconds(Seconds(2024, 1, 1, 0), &Flickering);
    ADD_FAILURE() << "a flickering zone gave an answer";
  } catch (const TimeZoneError& e) {
    EXPECT_STREQ(e.what(),
                 "the local time zone kept changing while 2024-01-01 00:00:00 local time was "
                 "converted to UTC");
  }
  // A zone that changes once in the middle: the answer is wholly the new one.
  calls = 0;
  EXPECT_EQ(LocalToUtcSeconds(Seconds(2024, 1, 1, 1), &ChangesOnce), Seconds(2024, 1, 1, 0));
}

// A zone that changes all the time: every conversion gives the answer of one
// of the two zones, or says that the zone kept changing; never a mixture.
TEST(LocalTimeZoneTest, ConversionsMeanwhileTheZoneChangesGiveOneZonesAnswer) {
  const DateTime local(TicksOf(2024, 3, 1, 7), DateTimeKind::Local);
  const DateTime west(TicksOf(2024, 3, 1, 12), DateTimeKind::Utc);  // UTC+05: five hours west
  const DateTime east(TicksOf(2024, 3, 1, 5), DateTimeKind::Utc);   // UTC-02: two hours east
  Testing::SetTimeZone("UTC+05");
  int unexpected = 0;
  {
    std::atomic<bool> done{false};
    std::jthread changer([&] {
      for (int i = 0; !done; ++i) {
        Testing::SetTimeZone(i % 2 == 0 ? "UTC-02" : "UTC+05");
      }
    });
    for (int i = 0; i < 20'000; ++i) {
      try {
        const DateTime utc = local.ToUniversalTime();
        if (utc != west && utc != east) ++unexpected;
      } catch (const TimeZoneError& e) {
        if (std::string(e.what()).find("kept changing") == std::string::npos) ++unexpected;
      }
    }
    done = true;
  }
  Testing::SetTimeZone(nullptr);
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
}  // namespace Quillmarsh::Tests
