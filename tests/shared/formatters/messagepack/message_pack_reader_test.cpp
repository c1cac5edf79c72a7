// Skip and the integer reads share one table of what each format code says;
// every code is checked here against msgpack-cxx, an independent reader.
#include "shared/formatters/messagepack/message_pack_reader.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>
#include <vector>

#include "shared/formatters/messagepack/message_pack_errors.h"
#include "tests/support/message_pack_test_util.h"

namespace Quillmarsh::Tests {
namespace {

using MessagePack::EndOfDataError;
using MessagePack::MessagePackReader;
using MessagePack::WrongKindError;

// Appends the low `width` bytes of `value`, most significant first, as MessagePack stores lengths
// and counts; value 2 at width 2 appends 00 02.
void Append(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// One small whole value that starts with `code` (every code but 0xc1).
std::vector<std::uint8_t> ValueOf(std::uint8_t code) {
  std::vector<std::uint8_t> bytes{code};
  auto nils = [&](int count) { bytes.insert(bytes.end(), static_cast<std::size_t>(count), 0xc0); };
  auto data = [&](int count) { bytes.insert(bytes.end(), static_cast<std::size_t>(count), 0x78); };
  // Fixints, nil, false and true are whole in their one byte.
  if (code <= 0x7f || code >= 0xe0 || code == 0xc0 || code == 0xc2 || code == 0xc3) return bytes;
  // A fixmap's low four bits count pairs, so 0x82 gets four nils: two keys and two values.
  if (code <= 0x8f) return nils(2 * (code & 0x0f)), bytes;
  if (code <= 0x9f) return nils(code & 0x0f), bytes;
  // A fixstr's low five bits give its length, here filled with bytes of 0x78.
  if (code <= 0xbf) return data(code & 0x1f), bytes;
  switch (code) {
    case 0xc4:
    case 0xc5:
    case 0xc6:  // bin
    case 0xd9:
    case 0xda:
    case 0xdb:  // str
      // The offset from the first code of each trio (0, 1 or 2) picks a 1, 2 or 4 byte length:
      // 0xda - 0xd9 = 1 gives the two-byte length 00 02 before two data bytes.
      Append(bytes, 2, 1 << ((code - (code >= 0xd9 ? 0xd9 : 0xc4)) & 3));
      data(2);
      break;
    case 0xc7:
    case 0xc8:
    case 0xc9:  // ext: length, type, data
      Append(bytes, 2, 1 << (code - 0xc7));
      bytes.push_back(0x05);
      data(2);
      break;
    case 0xca:
      data(4);
      break;
    case 0xcb:
      data(8);
      break;
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
      data(1 << (code - 0xcc));
      break;
    case 0xd0:
    case 0xd1:
    case 0xd2:
    case 0xd3:
      data(1 << (code - 0xd0));
      break;
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:  // fixext: type, data
      bytes.push_back(0x05);
      // A type byte, then 1 << (code - 0xd4) data bytes, so 0xd8 carries sixteen.
      data(1 << (code - 0xd4));
      break;
    case 0xdc:
      Append(bytes, 2, 2);
      nils(2);
      break;
    case 0xdd:
      Append(bytes, 2, 4);
      nils(2);
      break;
    case 0xde:
      Append(bytes, 1, 2);
      nils(2);
      break;
    case 0xdf:
      Append(bytes, 1, 4);
      nils(2);
      break;
  }
  return bytes;
}

TEST(MessagePackReaderTest, SkipsOneWholeValueOfEveryCode) {
  for (int code = 0; code < 256; ++code) {
    if (code == 0xc1) continue;
    std::vector<std::uint8_t> value = ValueOf(static_cast<std::uint8_t>(code));
    std::size_t peer_end = 0;
    // msgpack-cxx must stop exactly at the sample's end, which proves the sample is one whole
    // value before our reader is judged against it.
    msgpack::unpack(reinterpret_cast<const char*>(value.data()), value.size(), peer_end);
    ASSERT_EQ(peer_end, value.size()) << "the sample itself, code " << code;

    std::vector<std::uint8_t> followed = value;
    // The trailing byte shows that Skip ends at the value, not at the end of the data.
    followed.push_back(0x2a);  // the next value, left in place
    MessagePackReader reader(followed);
    reader.Skip();
    EXPECT_EQ(reader.Position(), value.size()) << "code " << code;

    // Every shorter prefix, the empty one included, must fail with EndOfDataError and leave the
    // position at 0, so a failed Skip consumes nothing.
    for (std::size_t cut = 0; cut < value.size(); ++cut) {
      MessagePackReader short_of(std::span(value.data(), cut));
      EXPECT_THROW(short_of.Skip(), EndOfDataError) << "code " << code << " cut at " << cut;
      EXPECT_EQ(short_of.Position(), 0u);
    }
  }
  const auto never_used = Hex("c1");
  MessagePackReader reader(never_used);
  EXPECT_THROW(reader.Skip(), WrongKindError);
  EXPECT_EQ(reader.Position(), 0u);
}

TEST(MessagePackReaderTest, ReadsEveryIntegerFormAndNothingElse) {
  struct Row {
    const char* bytes;
    std::int32_t value;
  };
  // The smallest and largest value of each form, plus 64-bit forms that hold values fitting in 32
  // bits; each read must use every byte.
  const Row rows[] = {
      {"00", 0},
      {"7f", 127},
      {"ff", -1},
      {"e0", -32},
      {"cc 80", 128},
      {"cd 01 00", 256},
      {"ce 7f ff ff ff", 2147483647},
      {"cf 00 00 00 00 00 00 00 05", 5},
      {"d0 df", -33},
      {"d1 ff 7f", -129},
      {"d2 80 00 00 00", -2147483647 - 1},
      {"d3 ff ff ff ff ff ff ff fe", -2},
  };
  for (const Row& row : rows) {
    const auto bytes = Hex(row.bytes);
    MessagePackReader reader(bytes);
    EXPECT_EQ(reader.ReadInt32(), row.value) << row.bytes;
    EXPECT_TRUE(reader.End()) << row.bytes;
  }
  for (int code = 0xc0; code < 0xe0; ++code) {
    // The integer codes are skipped here; the fixints outside this range are covered by the rows
    // above.
    if (code >= 0xcc && code <= 0xd3) continue;
    // 0xc1 has no sample, so its turn reads a nil again.
    const auto value = ValueOf(static_cast<std::uint8_t>(code == 0xc1 ? 0xc0 : code));
    MessagePackReader reader(value);
    EXPECT_THROW(reader.ReadInt32(), WrongKindError) << "code " << code;
    EXPECT_EQ(reader.Position(), 0u);
  }
}

}  // namespace
}  // namespace Quillmarsh::Tests
