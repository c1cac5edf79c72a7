/*
 * Checks the built-in text and date-time formatters through WriteWith and ReadWith. For text it
 * pins the exact header each length gets and that codes of any other kind are refused. For
 * date-times it reads each timestamp encoding, writes the fraction and the far end of the range,
 * and refuses other extensions. Every refusal must leave the reader at position 0, so nothing is
 * consumed by a failed read.
 */
#include "shared/formatters/messagepack/standard_formatters.h"

#include <gtest/gtest.h>

#include "shared/formatters/messagepack/message_pack_errors.h"
#include "tests/support/message_pack_test_util.h"

namespace Quillmarsh::Tests {
namespace {

using MessagePack::MessagePackReader;
using Shared::DateTime;
using Shared::DateTimeKind;

// Each pair sits at a border where one more byte needs a wider header: fixstr up to 31, str 8 up
// to 255, str 16 up to 65535, then str 32.
TEST(StandardFormattersTest, TextTakesTheShortestHeader) {
  const std::vector<std::pair<std::size_t, const char*>> cases = {
      {0, "a0"},
      {31, "bf"},
      {32, "d9 20"},
      {255, "d9 ff"},
      {256, "da 01 00"},
      {65535, "da ff ff"},
      {65536, "db 00 01 00 00"},
  };
  for (const auto& [length, header] : cases) {
    const std::string text(length, 'q');
    const auto bytes = WriteWith<std::string>(text);
    const auto expected_header = Hex(header);
    // A size of header plus length means the text's bytes follow the header with nothing added.
    ASSERT_EQ(bytes.size(), expected_header.size() + length) << length;
    EXPECT_TRUE(std::equal(expected_header.begin(), expected_header.end(), bytes.begin()))
        << length;
    MessagePackReader reader(bytes);
    EXPECT_EQ(ReadWith<std::string>(reader), text) << length;
    EXPECT_TRUE(reader.End());
  }
  // An absent text is written as nil.
  EXPECT_EQ(ToHex(WriteWith<std::string>(std::nullopt)), "c0");
}

TEST(StandardFormattersTest, TextRefusesOtherCodesWithoutConsuming) {
  // bin, array, integer, false and a timestamp are each refused, and the error carries the first
  // byte it met.
  for (const char* hex : {"c4 00", "90", "00", "c2", "d6 ff 00 00 00 00"}) {
    const auto bytes = Hex(hex);
    MessagePackReader reader(bytes);
    try {
      ReadWith<std::string>(reader);
      ADD_FAILURE() << hex;
    } catch (const MessagePack::WrongKindError& e) {
      EXPECT_EQ(e.Code(), bytes[0]);
      EXPECT_EQ(reader.Position(), 0u);
    }
  }
  const auto bin = Hex("c4 00");
  MessagePackReader reader(bin);
  try {
    ReadWith<std::string>(reader);
  } catch (const MessagePack::WrongKindError& e) {
    EXPECT_STREQ(e.what(), "unexpected MessagePack code 0xc4 (bin 8) at byte 0, expected str");
  }
}

TEST(StandardFormattersTest, DateTimeReadsEveryTimestampEncoding) {
  // In the 64-bit form the top 30 bits are nanoseconds and the low 34 are seconds:
  // 0x0000019000000002 gives 0x190 >> 2 = 100 ns, one tick, and 2 seconds; the 96-bit case holds
  // 99 ns, less than a tick, and seconds -1.
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {"d6 ff 00 00 00 01", TicksOf(1970, 1, 1, 0, 0, 1)},
      {"c7 04 ff 00 00 00 01", TicksOf(1970, 1, 1, 0, 0, 1)},  // same data, ext 8 header
      {"d7 ff 00 00 01 90 00 00 00 02", TicksOf(1970, 1, 1, 0, 0, 2, 1)},
      {"c7 0c ff 00 00 00 63 ff ff ff ff ff ff ff ff", TicksOf(1969, 12, 31, 23, 59, 59)},
  };
  for (const auto& [hex, ticks] : cases) {
    const auto bytes = Hex(hex);
    MessagePackReader reader(bytes);
    EXPECT_EQ(ReadWith<DateTime>(reader), DateTime(ticks, DateTimeKind::Utc)) << hex;
    EXPECT_TRUE(reader.End());
  }
  // A fraction below one tick is dropped, not rounded.
  EXPECT_EQ(ToHex(WriteWith<DateTime>(
                DateTime(TicksOf(1969, 12, 31, 23, 59, 59, 9'999'999), DateTimeKind::Unspecified))),
            "c7 0c ff 3b 9a c9 9c ff ff ff ff ff ff ff ff");
  // Above, 9,999,999 ticks became 999,999,900 ns (3b 9a c9 9c) with seconds -1; the greatest
  // date-time also takes the 96-bit form, with seconds 3a ff f4 41 7f.
  EXPECT_EQ(ToHex(WriteWith<DateTime>(DateTime(DateTime::MaxTicks, DateTimeKind::Utc))),
            "c7 0c ff 3b 9a c9 9c 00 00 00 3a ff f4 41 7f");
}

TEST(StandardFormattersTest, DateTimeRefusesOtherExtensions) {
  // An extension of type 1 instead of -1, type -1 with a wrong length, nil and empty text are all
  // refused, so no absent date-time is read.
  for (const char* hex : {"d6 01 00 00 00 00", "d5 ff 00 00", "c7 05 ff 00 00 00 00 00",
                          "d8 ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "c0", "a0"}) {
    const auto bytes = Hex(hex);
    MessagePackReader reader(bytes);
    EXPECT_THROW(ReadWith<DateTime>(reader), MessagePack::WrongKindError) << hex;
    EXPECT_EQ(reader.Position(), 0u) << hex;
  }
}

}  // namespace
}  // namespace Quillmarsh::Tests
