/*
 * Converts texts, date-times, 32-bit integers and booleans to and from MessagePack. An absent text
 * maps to nil. A date-time becomes the timestamp extension: Serialize picks the 32-, 64- or 96-bit
 * layout from the value, and Deserialize decodes any of them through a copy of the reader,
 * committing it only once the value is known to fit the date-time range. Integers and booleans
 * pass straight to the writer and reader.
 */
#include "shared/formatters/messagepack/standard_formatters.h"

#include <array>
#include <string>

#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_writer.h"

namespace MessagePack::Formatters {
namespace {

using Quillmarsh::Shared::DateTime;
using Quillmarsh::Shared::DateTimeKind;

constexpr std::int8_t kTimestampType = -1;
constexpr std::int64_t kNanosecondsPerTick = 100;
constexpr std::int64_t kTicksPerSecond = DateTime::TicksPerSecond;
// Whole seconds from 1970 to the ends of the date-time range.
constexpr std::int64_t kMinUnixSeconds = -DateTime::UnixEpochTicks / kTicksPerSecond;
constexpr std::int64_t kMaxUnixSeconds =
    (DateTime::MaxTicks - DateTime::UnixEpochTicks) / kTicksPerSecond;

// Writes the low width bytes of value, most significant first; value 258 at width 4 gives 00 00 01
// 02.
void AppendBigEndian(MessagePackWriter& writer, std::uint64_t value, std::size_t width) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < width; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  writer.WriteRaw(std::span(bytes.data(), width));
}

// Folds the bytes into one number with the first byte highest; an empty span gives 0.
std::uint64_t BigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

}  // namespace

void StringFormatter::Serialize(MessagePackWriter& writer, const std::optional<std::string>& value,
                                const MessagePackSerializerOptions&) const {
  if (value) {
    writer.WriteString(*value);
  } else {
    writer.WriteNil();
  }
}

std::optional<std::string> StringFormatter::Deserialize(MessagePackReader& reader,
                                                        const MessagePackSerializerOptions&) const {
  // Nil is tried first; anything else must be a str, and its bytes are copied into the returned
  // text.
  if (reader.TryReadNil()) return std::nullopt;
  return std::string(reader.ReadStringBytes());
}

void DateTimeFormatter::Serialize(MessagePackWriter& writer, const DateTime& value,
                                  const MessagePackSerializerOptions&) const {
  const DateTime utc = value.Kind() == DateTimeKind::Local ? value.ToUniversalTime() : value;
  const std::int64_t unix_ticks = utc.Ticks() - DateTime::UnixEpochTicks;
  std::int64_t seconds = unix_ticks / kTicksPerSecond;
  std::int64_t rest = unix_ticks % kTicksPerSecond;
  // Division truncates toward zero, so one tick before 1970 first gives 0 seconds and -1 tick; the
  // fix-up turns that into -1 second and 9999999 ticks, or 999999900 nanoseconds.
  if (rest < 0) {  // count the seconds downwards before 1970
    rest += kTicksPerSecond;
    --seconds;
  }
  const auto nanoseconds = static_cast<std::uint64_t>(rest * kNanosecondsPerTick);
  // Seconds that fit in 34 unsigned bits take a packed form, with nanoseconds in the upper 30 bits
  // and seconds in the lower 34; every other value, including each time before 1970, takes the
  // 96-bit form.
  if (seconds >= 0 && seconds < (std::int64_t{1} << 34)) {
    const std::uint64_t data = (nanoseconds << 34) | static_cast<std::uint64_t>(seconds);
    // The packed value fits in 32 bits only when nanoseconds are 0 and seconds are below 2^32: 1
    // second gives 4 bytes, while 1 second and 100 nanoseconds gives 100 << 34 | 1 and so 8 bytes.
    if (data < (std::uint64_t{1} << 32)) {
      writer.WriteExtensionHeader(kTimestampType, 4);
      AppendBigEndian(writer, data, 4);
    } else {
      writer.WriteExtensionHeader(kTimestampType, 8);
      AppendBigEndian(writer, data, 8);
    }
    return;
  }
  // The 96-bit form holds the nanoseconds in 4 bytes, then the seconds in 8 bytes of two's
  // complement, so negative seconds survive the unsigned cast.
  writer.WriteExtensionHeader(kTimestampType, 12);
  AppendBigEndian(writer, nanoseconds, 4);
  AppendBigEndian(writer, static_cast<std::uint64_t>(seconds), 8);
}

DateTime DateTimeFormatter::Deserialize(MessagePackReader& reader,
                                        const MessagePackSerializerOptions&) const {
  // Position and code are taken before the probe moves, so the error reports where the refused
  // value starts.
  const std::size_t start = reader.Position();
  const std::uint8_t code = reader.NextCode();
  // Check the whole header before consuming anything, so a refusal leaves the
  // reader where it stood.
  MessagePackReader probe = reader;
  const ExtensionHeader header = probe.ReadExtensionHeader();
  if (header.TypeCode != kTimestampType ||
      (header.Length != 4 && header.Length != 8 && header.Length != 12)) {
    throw WrongKindError(code, start,
                         "timestamp (ext type -1 of 4, 8 or 12 bytes), got ext type " +
                             std::to_string(header.TypeCode) + " of " +
                             std::to_string(header.Length) + " bytes");
  }
  // The data is read from the probe too, so the original reader still stands at the ext code if a
  // range test below throws.
  const auto data = probe.ReadRaw(header.Length);
  std::int64_t seconds;
  std::uint64_t nanoseconds;
  if (header.Length == 4) {
    seconds = static_cast<std::int64_t>(BigEndian(data));
    nanoseconds = 0;
  } else if (header.Length == 8) {
    const std::uint64_t packed = BigEndian(data);
    // The 64-bit form splits as in Serialize: the upper 30 bits are nanoseconds and the lower 34
    // bits are seconds.
    nanoseconds = packed >> 34;
    seconds = static_cast<std::int64_t>(packed & ((std::uint64_t{1} << 34) - 1));
  } else {
    nanoseconds = BigEndian(data.first(4));
    // Eight bytes read as unsigned and cast back give the signed seconds that the 96-bit form
    // stores.
    seconds = static_cast<std::int64_t>(BigEndian(data.subspan(4)));
  }
  // The range test comes before any multiplication, so no seconds value can
  // overflow the tick count.
  if (seconds < kMinUnixSeconds - 1 || seconds > kMaxUnixSeconds) {
    // The lower bound is one second below kMinUnixSeconds because Serialize floors the seconds, so
    // a time in the range's first second can come back with that lower count.
    throw OverflowError("timestamp of " + std::to_string(seconds) +
                        " seconds lies outside the date-time range");
  }
  // Nanoseconds are cut down to whole ticks, so 999999950 nanoseconds becomes 9999999 ticks and
  // the last 50 are dropped.
  const std::int64_t ticks = DateTime::UnixEpochTicks + seconds * kTicksPerSecond +
                             static_cast<std::int64_t>(nanoseconds / kNanosecondsPerTick);
  // This test catches what the seconds test let through, such as one second below the range's
  // start with too few nanoseconds to reach MinTicks.
  if (ticks < DateTime::MinTicks || ticks > DateTime::MaxTicks) {
    throw OverflowError("timestamp of " + std::to_string(seconds) + " seconds and " +
                        std::to_string(nanoseconds) +
                        " nanoseconds lies outside the date-time range");
  }
  // Only now is the probe's position copied back, consuming the header and the data together.
  reader = probe;
  return DateTime(ticks, DateTimeKind::Utc);
}

// These formatters only forward to the writer and reader; the reader accepts any integer form
// whose value fits in 32 bits signed.
void Int32Formatter::Serialize(MessagePackWriter& writer, const std::int32_t& value,
                               const MessagePackSerializerOptions&) const {
  writer.WriteInt32(value);
}

std::int32_t Int32Formatter::Deserialize(MessagePackReader& reader,
                                         const MessagePackSerializerOptions&) const {
  return reader.ReadInt32();
}

void BooleanFormatter::Serialize(MessagePackWriter& writer, const bool& value,
                                 const MessagePackSerializerOptions&) const {
  writer.WriteBoolean(value);
}

bool BooleanFormatter::Deserialize(MessagePackReader& reader,
                                   const MessagePackSerializerOptions&) const {
  return reader.ReadBoolean();
}

}  // namespace MessagePack::Formatters
