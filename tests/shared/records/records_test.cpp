// What a new record holds, and that what is set reaches the wire unchanged.
#include <gtest/gtest.h>

#include "tests/support/message_pack_test_util.h"
#include "tests/support/time_zone.h"

namespace Quillmarsh::Tests {
namespace {

using Shared::DateTime;
using Shared::DateTimeKind;
namespace Requests = Shared::Requests;
namespace Responses = Shared::Responses;

const std::optional<std::string> kEmpty = std::string();

TEST(RecordsTest, NewRecordsHoldTheirDefaults) {
  EXPECT_EQ(Fields(Requests::LoginRequest{}), std::tuple(kEmpty, kEmpty, kEmpty, kEmpty));
  EXPECT_EQ(Fields(Requests::RegisterRequest{}), std::tuple(kEmpty, kEmpty));
  EXPECT_EQ(Fields(Requests::VerifyHWIDRequest{}), std::tuple(kEmpty));
  EXPECT_EQ(Fields(Responses::BanUserResponse{}), std::tuple(0, kEmpty, kEmpty));
  EXPECT_EQ(Fields(Responses::RegisterResponse{}), std::tuple(0, kEmpty));
  EXPECT_EQ(Fields(Responses::ResetPasswordResponse{}), std::tuple(0, kEmpty));
  EXPECT_EQ(Fields(Responses::UnbanUserResponse{}), std::tuple(0, kEmpty));
  EXPECT_EQ(Fields(Responses::VerifyHWIDResponse{}), std::tuple(false, kEmpty));

  const Responses::LoginResponse login;
  EXPECT_EQ(login.Token, std::nullopt);
  EXPECT_EQ(login.Expires.Ticks(), 0);
  EXPECT_EQ(login.Expires.Kind(), DateTimeKind::Unspecified);
}

// Nothing between a setter and the wire trims, validates or converts: an
// absent text, a negative id and texts beyond every API rule's limit are
// written as given and read back the same.
TEST(RecordsTest, ValuesTravelAsTheyWereSet) {
  Requests::RegisterRequest request;
  request.Username = std::nullopt;
  request.Password = std::string(101, 'p');
  const auto request_bytes = WriteWith<Requests::RegisterRequest>(request);
  EXPECT_EQ(ToHex(request_bytes).substr(0, 14), "92 c0 d9 65 70");
  MessagePack::MessagePackReader request_reader(request_bytes);
  EXPECT_EQ(Fields(*ReadWith<Requests::RegisterRequest>(request_reader)), Fields(request));

  Responses::BanUserResponse ban;
  ban.UserId = -5;
  ban.Username = std::string(51, 'u');
  ban.Reason = "  " + std::string(5000, 'r') + "  ";
  const auto ban_bytes = WriteWith<Responses::BanUserResponse>(ban);
  EXPECT_EQ(ToHex(ban_bytes).substr(0, 20), "93 fb d9 33 75 75 75");
  EXPECT_EQ(ban_bytes.size(), 1u + 1u + 2u + 51u + 3u + 5004u);
  MessagePack::MessagePackReader ban_reader(ban_bytes);
  EXPECT_EQ(Fields(*ReadWith<Responses::BanUserResponse>(ban_reader)), Fields(ban));
}

TEST(DateTimeTest, KeepsTicksAndKindWithinItsRange) {
  EXPECT_EQ(DateTime(DateTime::MaxTicks, DateTimeKind::Local).Ticks(), DateTime::MaxTicks);
  EXPECT_THROW(DateTime(-1, DateTimeKind::Utc), std::out_of_range);
  EXPECT_THROW(DateTime(DateTime::MaxTicks + 1, DateTimeKind::Utc), std::out_of_range);
  EXPECT_EQ(TicksOf(1970, 1, 1), DateTime::UnixEpochTicks);
  EXPECT_EQ(DateTime(5, DateTimeKind::Unspecified).ToUniversalTime(),
            DateTime(5, DateTimeKind::Utc));
}

TEST(DateTimeTest, LocalTimeConvertsThroughTheZone) {
  Testing::SetTimeZone("UTC+05");  // five hours west of UTC
  const DateTime local(TicksOf(2024, 3, 1, 7, 0, 0, 42), DateTimeKind::Local);
  EXPECT_EQ(local.ToUniversalTime(),
            DateTime(TicksOf(2024, 3, 1, 12, 0, 0, 42), DateTimeKind::Utc));
  // Past the end of the range it stops at the end.
  EXPECT_EQ(DateTime(DateTime::MaxTicks, DateTimeKind::Local).ToUniversalTime().Ticks(),
            DateTime::MaxTicks);
  Testing::SetTimeZone(nullptr);
}

}  // namespace
}  // namespace Quillmarsh::Tests
