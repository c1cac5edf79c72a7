// The MessagePack forms of the ten records: the bytes they must produce, what
// they read back, and how they refuse broken input.
#include "shared/formatters/record_formatter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"
#include "tests/support/message_pack_test_util.h"
#include "tests/support/time_zone.h"

namespace Quillmarsh::Tests {
namespace {

using MessagePack::DepthError;
using MessagePack::EndOfDataError;
using MessagePack::MessagePackReader;
using MessagePack::MessagePackSerializerOptions;
using MessagePack::OverflowError;
using MessagePack::WrongKindError;
using Shared::DateTime;
using Shared::DateTimeKind;
namespace Requests = Shared::Requests;
namespace Responses = Shared::Responses;

// One expected encoding: name labels a failure, write produces our bytes, and bytes is the hex
// they must equal.
struct WriteCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> write;
  const char* bytes;
};

// A LoginResponse with default fields except a UTC expiry at `ticks`.
Responses::LoginResponse LoginExpiring(std::int64_t ticks) {
  Responses::LoginResponse response;
  response.Expires = DateTime(ticks, DateTimeKind::Utc);
  return response;
}

Responses::RegisterResponse RegisteredAs(std::int32_t id) {
  Responses::RegisterResponse response;
  response.UserId = id;
  return response;
}

TEST(RecordFormatterTest, WritesTheExactBytes) {
  // Default-built records write each text as an empty str a0, not nil, except LoginResponse, whose
  // Token is nil; its expiry at tick 0 lies 62,135,596,800 seconds before 1970, beyond 34 bits, so
  // it takes the 96-bit form with seconds ff ff ff f1 88 6e 09 00.
  const std::vector<WriteCase> cases = {
      {"new UpdateManifest",
       [] { return WriteWith<Responses::UpdateManifest>(Responses::UpdateManifest{}); },
       "95 a0 a0 a0 a0 a0"},
      {"new LoginRequest",
       [] { return WriteWith<Requests::LoginRequest>(Requests::LoginRequest{}); },
       "94 a0 a0 a0 a0"},
      {"new VerifyHWIDRequest",
       [] { return WriteWith<Requests::VerifyHWIDRequest>(Requests::VerifyHWIDRequest{}); },
       "91 a0"},
      {"absent Hwid",
       [] {
         // Setting Hwid to nullopt writes nil where the default writes a0.
         return WriteWith<Requests::VerifyHWIDRequest>(Requests::VerifyHWIDRequest{std::nullopt});
       },
       "91 c0"},
      {"ban of 7, empty name, absent reason",
       [] {
         // Fields go in declaration order: 7 as a fixint, then the empty text, then nil.
         return WriteWith<Responses::BanUserResponse>(
             Responses::BanUserResponse{7, std::string(), std::nullopt});
       },
       "93 07 a0 c0"},
      {"valid HWID",
       [] {
         return WriteWith<Responses::VerifyHWIDResponse>(Responses::VerifyHWIDResponse{true, ""});
       },
       "92 c3 a0"},
      {"new LoginResponse (timestamp 96)",
       [] { return WriteWith<Responses::LoginResponse>(Responses::LoginResponse{}); },
       "92 c0 c7 0c ff 00 00 00 00 ff ff ff f1 88 6e 09 00"},
      {"expiry 1970 (timestamp 32)",
       [] { return WriteWith<Responses::LoginResponse>(LoginExpiring(TicksOf(1970, 1, 1))); },
       "92 c0 d6 ff 00 00 00 00"},
      {"expiry 1970 + 0.5 s (timestamp 64)",
       [] {
         // The 64-bit form keeps nanoseconds in the top 30 bits: 500,000,000 shifted left by 2 is
         // 0x77359400, with 0 seconds below it.
         return WriteWith<Responses::LoginResponse>(
             LoginExpiring(TicksOf(1970, 1, 1, 0, 0, 0, 5'000'000)));
       },
       "92 c0 d7 ff 77 35 94 00 00 00 00 00"},
      {"expiry at 2^32 s (timestamp 64)",
       [] {
         // 2^32 seconds no longer fits the 32-bit form but fits the 34 bits of the 64-bit form, as
         // 00 00 00 01 00 00 00 00.
         return WriteWith<Responses::LoginResponse>(LoginExpiring(TicksOf(2106, 2, 7, 6, 28, 16)));
       },
       "92 c0 d7 ff 00 00 00 01 00 00 00 00"},
      {"expiry at 2^34 s (timestamp 96)",
       [] {
         // 2^34 seconds needs more than 34 bits, so the 96-bit form carries 0 ns and a 64-bit
         // seconds field.
         return WriteWith<Responses::LoginResponse>(LoginExpiring(TicksOf(2514, 5, 30, 1, 53, 4)));
       },
       "92 c0 c7 0c ff 00 00 00 00 00 00 00 04 00 00 00 00"},
      {"absent LoginRequest", [] { return WriteWith<Requests::LoginRequest>(std::nullopt); }, "c0"},
      {"absent RegisterRequest", [] { return WriteWith<Requests::RegisterRequest>(std::nullopt); },
       "c0"},
      {"absent VerifyHWIDRequest",
       [] { return WriteWith<Requests::VerifyHWIDRequest>(std::nullopt); }, "c0"},
      {"absent BanUserResponse", [] { return WriteWith<Responses::BanUserResponse>(std::nullopt); },
       "c0"},
      {"absent LoginResponse", [] { return WriteWith<Responses::LoginResponse>(std::nullopt); },
       "c0"},
      {"absent RegisterResponse",
       [] { return WriteWith<Responses::RegisterResponse>(std::nullopt); }, "c0"},
      {"absent ResetPasswordResponse",
       [] { return WriteWith<Responses::ResetPasswordResponse>(std::nullopt); }, "c0"},
      {"absent UnbanUserResponse",
       [] { return WriteWith<Responses::UnbanUserResponse>(std::nullopt); }, "c0"},
      {"absent UpdateManifest", [] { return WriteWith<Responses::UpdateManifest>(std::nullopt); },
       "c0"},
      {"absent VerifyHWIDResponse",
       [] { return WriteWith<Responses::VerifyHWIDResponse>(std::nullopt); }, "c0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(c.write()), ToHex(Hex(c.bytes))) << c.name;
  }
}

TEST(RecordFormatterTest, WritesUserIdInItsShortestForm) {
  // Non-negative ids use a fixint or the uint forms, so 200 is cc c8; negative ids use a negative
  // fixint or the int forms.
  const std::vector<std::pair<std::int32_t, const char*>> cases = {
      {127, "7f"},
      {128, "cc 80"},
      {200, "cc c8"},
      {256, "cd 01 00"},
      {65536, "ce 00 01 00 00"},
      {2147483647, "ce 7f ff ff ff"},
      {-1, "ff"},
      {-32, "e0"},
      {-33, "d0 df"},
      {-129, "d1 ff 7f"},
      {-32769, "d2 ff ff 7f ff"},
      {std::numeric_limits<std::int32_t>::min(), "d2 80 00 00 00"},
      {0, "00"},
  };
  for (const auto& [id, form] : cases) {
    EXPECT_EQ(ToHex(WriteWith<Responses::RegisterResponse>(RegisteredAs(id))),
              ToHex(Hex(std::string("92 ") + form + " a0")))
        << id;
    // The same value comes back from its own form.
    const auto bytes = Hex(std::string("92 ") + form + " a0");
    // Each form also reads back to the same id.
    MessagePackReader reader(bytes);
    EXPECT_EQ(ReadWith<Responses::RegisterResponse>(reader)->UserId, id);
  }
}

// Reads one record from `hex`, checks that it is present and that Depth is back at 0, and reports
// the unread byte count through `left` when given; an absent result becomes a default record so
// the caller's checks still run.
template <class Record>
Record ReadWhole(const char* hex, std::size_t* left = nullptr) {
  const auto bytes = Hex(hex);
  MessagePackReader reader(bytes);
  auto record = ReadWith<Record>(reader);
  EXPECT_TRUE(record.has_value()) << hex;
  EXPECT_EQ(reader.Depth, 0) << hex;
  if (left != nullptr) *left = reader.Remaining();
  return record.value_or(Record{});
}

TEST(RecordFormatterTest, ReadsShortLongAndWiderForms) {
  // Wider integer forms than needed are read when the value fits in 32 bits.
  EXPECT_EQ(ReadWhole<Responses::RegisterResponse>("92 cf 00 00 00 00 00 00 00 05 a0").UserId, 5);
  EXPECT_EQ(ReadWhole<Responses::RegisterResponse>("92 d3 ff ff ff ff ff ff ff fe a0").UserId, -2);

  // An empty array gives UserId 0 and empty texts, and 91 05 sets only the first field; fields
  // past the array's end are not read.
  EXPECT_EQ(Fields(ReadWhole<Responses::BanUserResponse>("90")),
            Fields(Responses::BanUserResponse{0, "", ""}));
  EXPECT_EQ(Fields(ReadWhole<Responses::BanUserResponse>("91 05")),
            Fields(Responses::BanUserResponse{5, "", ""}));
  EXPECT_EQ(Fields(ReadWhole<Responses::BanUserResponse>("93 07 a0 c0")),
            Fields(Responses::BanUserResponse{7, "", std::nullopt}));
  EXPECT_EQ(ReadWhole<Requests::VerifyHWIDRequest>("91 c0").Hwid, std::nullopt);
  // A str 8 holding three bytes is read although a fixstr would fit.
  EXPECT_EQ(ReadWhole<Requests::VerifyHWIDRequest>("91 d9 03 61 62 63").Hwid, "abc");
  // A missing Token element keeps the constructor's absent token.
  EXPECT_EQ(Fields(ReadWhole<Responses::LoginResponse>("90")), Fields(Responses::LoginResponse{}));

  std::size_t left = 0;
  // The third element, an array holding an array of one nil and an empty map, is skipped whole,
  // leaving the final 07 unread.
  EXPECT_EQ(Fields(ReadWhole<Responses::VerifyHWIDResponse>("93 c2 a0 92 91 c0 80 07", &left)),
            Fields(Responses::VerifyHWIDResponse{false, ""}));
  EXPECT_EQ(left, 1u) << "the reader stops just after the skipped element";
  // An array 16 header with a count of 2 reads like the fixarray 92.
  EXPECT_EQ(Fields(ReadWhole<Responses::VerifyHWIDResponse>("dc 00 02 c3 a0")),
            Fields(Responses::VerifyHWIDResponse{true, ""}));
  // Two extra elements are skipped: an array 32 holding one ext 8 of type 5 with two bytes, then a
  // fixext 16 of type 1.
  EXPECT_EQ(Fields(ReadWhole<Responses::VerifyHWIDResponse>(
                "94 c3 a1 78 dd 00 00 00 01 c7 02 05 00 00 d8 01 00 00 00 00 00 00 00 00 00 00 00 "
                "00 00 00 00 00")),
            Fields(Responses::VerifyHWIDResponse{true, "x"}));

  // The default expiry's bytes read back as tick 0 in UTC, and the nil gives an absent Token.
  const auto login =
      ReadWhole<Responses::LoginResponse>("92 c0 c7 0c ff 00 00 00 00 ff ff ff f1 88 6e 09 00");
  EXPECT_EQ(login.Expires, DateTime(0, DateTimeKind::Utc));
  EXPECT_EQ(login.Token, std::nullopt);
}

// Reads one record of any of the ten types, by index, for tables that
// apply to all of them.
using AnyReader = std::function<void(MessagePackReader&, const MessagePackSerializerOptions&)>;
// Wraps ReadWith for one record type behind AnyReader; the result is dropped, so only what the
// read throws and consumes is tested.
template <class Record>
AnyReader ReaderOf() {
  return [](MessagePackReader& reader, const MessagePackSerializerOptions& options) {
    ReadWith<Record>(reader, options);
  };
}
struct AnyRecord {
  const char* name;
  AnyReader read;
  // Used to build an array header one above the record's size.
  int count;             // elements of the record
  const char* elements;  // a valid set of them
};
const std::vector<AnyRecord>& AllReaders() {
  static const std::vector<AnyRecord> readers = {
      {"LoginRequest", ReaderOf<Requests::LoginRequest>(), 4, "a0 a0 a0 a0"},
      {"RegisterRequest", ReaderOf<Requests::RegisterRequest>(), 2, "a0 a0"},
      {"VerifyHWIDRequest", ReaderOf<Requests::VerifyHWIDRequest>(), 1, "a0"},
      {"BanUserResponse", ReaderOf<Responses::BanUserResponse>(), 3, "00 a0 a0"},
      {"LoginResponse", ReaderOf<Responses::LoginResponse>(), 2, "c0 d6 ff 00 00 00 00"},
      {"RegisterResponse", ReaderOf<Responses::RegisterResponse>(), 2, "00 a0"},
      {"ResetPasswordResponse", ReaderOf<Responses::ResetPasswordResponse>(), 2, "00 a0"},
      {"UnbanUserResponse", ReaderOf<Responses::UnbanUserResponse>(), 2, "00 a0"},
      {"UpdateManifest", ReaderOf<Responses::UpdateManifest>(), 5, "a0 a0 a0 a0 a0"},
      {"VerifyHWIDResponse", ReaderOf<Responses::VerifyHWIDResponse>(), 2, "c2 a0"},
  };
  return readers;
}

// Reads `hex` with the standard options and expects Error; the label names the record in a
// failure.
template <class Error>
void ExpectRefused(const AnyReader& read, const std::string& hex, const std::string& label) {
  const auto bytes = Hex(hex);
  MessagePackReader reader(bytes);
  EXPECT_THROW(read(reader, MessagePackSerializerOptions::Standard()), Error)
      << label << ": " << hex;
}

TEST(RecordFormatterTest, EveryFormatterRefusesBrokenInputByKind) {
  for (const auto& [name, read, count, elements] : AllReaders()) {
    ExpectRefused<EndOfDataError>(read, "", name);
    // A map is refused whether empty or holding a pair, as are text, an integer, bin and a
    // timestamp below.
    ExpectRefused<WrongKindError>(read, "80", name);
    ExpectRefused<WrongKindError>(read, "81 00 c0", name);
    ExpectRefused<WrongKindError>(read, "a0", name);
    ExpectRefused<WrongKindError>(read, "05", name);
    ExpectRefused<WrongKindError>(read, "c4 00", name);
    ExpectRefused<WrongKindError>(read, "d6 ff 00 00 00 00", name);
    // An array 16 announcing 16 elements with three present runs out of data; dc 00 is a header
    // cut inside its count.
    ExpectRefused<EndOfDataError>(read, "dc 00 10 a0 a0 a0", name);
    ExpectRefused<EndOfDataError>(read, "dc 00", name);
    // An array 32 count of 0x80000000 is refused as an overflow, while 0x7fffffff is taken as a
    // count and fails only when the elements run out.
    ExpectRefused<OverflowError>(read, "dd 80 00 00 00", name);
    ExpectRefused<EndOfDataError>(read, "dd 7f ff ff ff", name);
    // An extra element that ends early, or holds a code that does not exist.
    const std::string longer =
        ToHex({static_cast<std::uint8_t>(0x90 + count + 1)}) + " " + elements + " ";
    // `longer` is a fixarray header one above the record's count, then its valid elements;
    // LoginRequest's 4 gives 0x95. The extra element is an array of two whose first element, an
    // array of one, has no content.
    ExpectRefused<EndOfDataError>(read, longer + "92 91", name);
    // A str 32 announcing five bytes with one, then an ext 8 announcing five with one.
    ExpectRefused<EndOfDataError>(read, longer + "db 00 00 00 05 61", name);
    ExpectRefused<EndOfDataError>(read, longer + "c7 05 01 00", name);
    // 0xc1 in the extra place is refused as the wrong kind rather than skipped.
    ExpectRefused<WrongKindError>(read, longer + "c1", name);
    // The valid elements themselves read.
    const auto whole = Hex(longer + "c0");
    // With a nil as the extra element, the same header reads and every byte is consumed.
    MessagePackReader reader(whole);
    EXPECT_NO_THROW(read(reader, MessagePackSerializerOptions::Standard())) << name;
    EXPECT_TRUE(reader.End()) << name;
  }
}

TEST(RecordFormatterTest, RefusesElementsOfTheWrongKindOrSize) {
  // The three responses whose first field is a 32-bit integer.
  const std::vector<std::pair<const char*, AnyReader>> readers = {
      {"RegisterResponse", ReaderOf<Responses::RegisterResponse>()},
      {"ResetPasswordResponse", ReaderOf<Responses::ResetPasswordResponse>()},
      {"UnbanUserResponse", ReaderOf<Responses::UnbanUserResponse>()},
  };
  for (const auto& [name, read] : readers) {
    // ce 80 00 00 00 is 2^31, one above the int32 maximum; cf carries 2^32; the d3 value is
    // -2,147,483,649, one below the minimum.
    ExpectRefused<OverflowError>(read, "92 ce 80 00 00 00 a0", name);
    ExpectRefused<OverflowError>(read, "92 cf 00 00 00 01 00 00 00 00 a0", name);
    ExpectRefused<OverflowError>(read, "92 d3 ff ff ff ff 7f ff ff ff a0", name);
    // Nil, false and a float 32 are not integers, and a second 07 is not text.
    ExpectRefused<WrongKindError>(read, "92 c0 a0", name);
    ExpectRefused<WrongKindError>(read, "92 c2 a0", name);
    ExpectRefused<WrongKindError>(read, "92 ca 00 00 00 00 a0", name);
    ExpectRefused<WrongKindError>(read, "92 07 07", name);
    // A uint 16 cut after its first byte.
    ExpectRefused<EndOfDataError>(read, "92 cd 01", name);
  }
  const auto hwid = ReaderOf<Responses::VerifyHWIDResponse>();
  // IsValid takes only true or false, not 1 or nil.
  ExpectRefused<WrongKindError>(hwid, "92 01 a0", "VerifyHWIDResponse");
  ExpectRefused<WrongKindError>(hwid, "92 c0 a0", "VerifyHWIDResponse");
  const auto login = ReaderOf<Responses::LoginResponse>();
  // Expires refuses nil, a fixext 4 of type 5, and type -1 with a five-byte length; after them
  // come a 64-bit timestamp cut short and a token announced as three bytes with two.
  ExpectRefused<WrongKindError>(login, "92 c0 c0", "LoginResponse");
  ExpectRefused<WrongKindError>(login, "92 c0 d6 05 00 00 00 00", "LoginResponse");
  ExpectRefused<WrongKindError>(login, "92 c0 c7 05 ff 00 00 00 00 00", "LoginResponse");
  ExpectRefused<EndOfDataError>(login, "92 c0 d7 ff 00 00", "LoginResponse");
  ExpectRefused<EndOfDataError>(login, "92 a3 61 62", "LoginResponse");
  // Before 0001-01-01 and after 9999-12-31.
  ExpectRefused<OverflowError>(login, "92 c0 c7 0c ff 00 00 00 00 ff ff ff f1 88 6e 08 ff",
                               "LoginResponse");
  // The case above holds -62,135,596,801 seconds, one before tick 0; this one holds
  // 253,402,300,800, one past the last whole second MaxTicks reaches.
  ExpectRefused<OverflowError>(login, "92 c0 c7 0c ff 00 00 00 00 00 00 00 3a ff f4 41 80",
                               "LoginResponse");
  // The largest positive seconds field is refused as an overflow too.
  ExpectRefused<OverflowError>(login, "92 c0 c7 0c ff 00 00 00 00 7f ff ff ff ff ff ff ff",
                               "LoginResponse");
}

TEST(RecordFormatterTest, AbsentRecordIgnoresTheDepthLimit) {
  const auto bytes = Hex("c0 07");
  for (const auto& [name, read, count, elements] : AllReaders()) {
    MessagePackReader reader(bytes);
    // Depth is set to the limit itself, at which an array is refused (see
    // DepthLimitCountsFromTheOptions), yet a nil reads as an absent record: one byte consumed,
    // Depth untouched, 07 left.
    reader.Depth = MessagePack::MessagePackSecurity::StandardMaximumObjectGraphDepth;
    EXPECT_NO_THROW(read(reader, MessagePackSerializerOptions::Standard())) << name;
    EXPECT_EQ(reader.Position(), 1u) << name;
    EXPECT_EQ(reader.Depth, 500) << name;
  }
}

TEST(RecordFormatterTest, DepthLimitCountsFromTheOptions) {
  const auto bytes = Hex("90");
  for (const auto& [name, read, count, elements] : AllReaders()) {
    MessagePackReader below(bytes);
    // One below the limit an empty array still reads, and Depth returns to where it was.
    below.Depth = 499;
    EXPECT_NO_THROW(read(below, MessagePackSerializerOptions::Standard())) << name;
    EXPECT_EQ(below.Depth, 499) << name;

    MessagePackReader at(bytes);
    // At the limit the read fails before the array header is consumed, and the error reports the
    // maximum it met.
    at.Depth = 500;
    try {
      read(at, MessagePackSerializerOptions::Standard());
      ADD_FAILURE() << name << " read past the depth limit";
    } catch (const DepthError& e) {
      EXPECT_EQ(e.Maximum(), 500);
      EXPECT_STREQ(e.what(), "MessagePack data is nested deeper than the maximum depth of 500");
      EXPECT_EQ(at.Position(), 0u) << "nothing is consumed";
    }

    // The limit comes from the options passed: with a maximum of 3, Depth 3 already fails.
    auto strict = MessagePackSerializerOptions::Standard();
    strict.Security.MaximumObjectGraphDepth = 3;
    MessagePackReader custom(bytes);
    custom.Depth = 3;
    EXPECT_THROW(read(custom, strict), DepthError) << name;
  }
}

TEST(RecordFormatterTest, SkipsAMillionNestedLevelsWithoutRecursion) {
  constexpr std::size_t kLevels = 1'000'000;
  // The third, extra element is a million nested one-element arrays ending in nil; the record must
  // skip it whole and reach the end.
  std::vector<std::uint8_t> bytes = Hex("93 c3 a0");
  bytes.insert(bytes.end(), kLevels, 0x91);
  bytes.push_back(0xc0);
  MessagePackReader reader(bytes);
  const auto response = ReadWith<Responses::VerifyHWIDResponse>(reader);
  EXPECT_TRUE(response->IsValid);
  EXPECT_TRUE(reader.End());

  // Without the innermost nil, skipping runs out of data and throws EndOfDataError.
  bytes.pop_back();  // the innermost value is now missing
  MessagePackReader truncated(bytes);
  EXPECT_THROW(ReadWith<Responses::VerifyHWIDResponse>(truncated), EndOfDataError);

  // Each level here is a one-pair map, 81, whose key is nil and whose value is the next level; the
  // last value is the final nil.
  std::vector<std::uint8_t> maps = Hex("93 c3 a0");
  for (std::size_t i = 0; i < kLevels; ++i) {
    maps.push_back(0x81);
    maps.push_back(0xc0);
  }
  maps.push_back(0xc0);
  MessagePackReader nested_maps(maps);
  EXPECT_NO_THROW(ReadWith<Responses::VerifyHWIDResponse>(nested_maps));
  EXPECT_TRUE(nested_maps.End());
}

TEST(RecordFormatterTest, TextAndEmptyTextStayApart) {
  Requests::RegisterRequest request;
  request.Username = std::nullopt;
  // Absent and empty Username write nil and a0, and the nil reads back as absent.
  const auto absent = WriteWith<Requests::RegisterRequest>(request);
  request.Username = std::string();
  const auto empty = WriteWith<Requests::RegisterRequest>(request);
  EXPECT_EQ(ToHex(absent), "92 c0 a0");
  EXPECT_EQ(ToHex(empty), "92 a0 a0");
  MessagePackReader reader(absent);
  EXPECT_EQ(ReadWith<Requests::RegisterRequest>(reader)->Username, std::nullopt);
}

TEST(RecordFormatterTest, LocalExpiryIsWrittenAsUtc) {
  Testing::SetTimeZone("UTC-02");  // two hours east of UTC, no daylight saving
  Responses::LoginResponse local;
  local.Expires = DateTime(TicksOf(1970, 1, 1, 2), DateTimeKind::Local);
  // Local 02:00 minus two hours is 1970-01-01 00:00 UTC, hence zero seconds in the 32-bit form.
  EXPECT_EQ(ToHex(WriteWith<Responses::LoginResponse>(local)), "92 c0 d6 ff 00 00 00 00");
  // EXPECT_EQ does not return, so the zone is reset here even if the bytes differ.
  Testing::SetTimeZone(nullptr);
}

TEST(RecordFormatterTest, MissingTextFormatterIsNamedAndLeavesTheHeader) {
  // Options whose only resolver is the generated one, with empty security settings; it knows the
  // records but, as the error shows, not std::string.
  MessagePackSerializerOptions only_generated{MessagePack::GeneratedMessagePackResolver::Instance,
                                              {}};
  MessagePack::MessagePackWriter writer;
  const auto& formatter = *MessagePack::GeneratedMessagePackResolver::Instance
                               ->GetFormatter<Responses::BanUserResponse>();
  try {
    formatter.Serialize(writer, Responses::BanUserResponse{}, only_generated);
    ADD_FAILURE() << "wrote a text without a text formatter";
  } catch (const MessagePack::NotRegisteredError& e) {
    EXPECT_NE(std::string(e.what()).find("std::__cxx11::basic_string"), std::string::npos)
        << e.what();
    EXPECT_EQ(e.Resolver(), "MessagePack::GeneratedMessagePackResolver");
  }
  // UserId 0 is written as 93 00 before the Name field's lookup fails, and the writer keeps those
  // bytes.
  EXPECT_EQ(ToHex(writer.Bytes()), "93 00") << "what came before the text stays written";

  // Default options with no resolver fail the same way, while a nil for an absent record is
  // written without any lookup.
  MessagePackSerializerOptions no_resolver{};
  MessagePack::MessagePackWriter second;
  EXPECT_THROW(formatter.Serialize(second, Responses::BanUserResponse{}, no_resolver),
               MessagePack::NotRegisteredError);
  // An absent record needs no resolver at all.
  EXPECT_NO_THROW(formatter.Serialize(second, std::nullopt, no_resolver));
}

}  // namespace
}  // namespace Quillmarsh::Tests
