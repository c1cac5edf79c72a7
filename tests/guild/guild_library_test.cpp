// Types of another library that build on the contracts records reach that
// library's own generated resolver through the standard chain.
#include <gtest/gtest.h>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "shared/formatters/messagepack/standard_resolver.h"
#include "tests/guild/guild_records.h"
#include "tests/support/message_pack_test_util.h"

namespace Quillmarsh::Tests {
namespace {

using Guild::GuildGeneratedResolver;
using MessagePack::StandardResolver;
using MessagePack::TypeKey;
using SignedLogin = Guild::Signed<Shared::Requests::LoginRequest>;

// A struct derived from a contracts record and a Guild template over one both resolve to the guild
// library's declaration, while the base record stays with the contracts library.
TEST(GuildLibraryTest, TheDefiningLibrarysDeclarationIsFound) {
  EXPECT_EQ(TypeKey::Of<Guild::RankedLoginResponse>().Library,
            &Guild::GuildGeneratedMessagePackResolver)
      << "derived from a contracts record";
  EXPECT_EQ(TypeKey::Of<SignedLogin>().Library, &Guild::GuildGeneratedMessagePackResolver)
      << "a template over a contracts record";
  EXPECT_EQ(TypeKey::Of<Shared::Responses::LoginResponse>().Library,
            &Shared::ContractsGeneratedMessagePackResolver);
  EXPECT_EQ(TypeKey::Of<std::optional<Shared::Responses::LoginResponse>>().Library, nullptr)
      << "a standard template over a record belongs to no library";
}

TEST(GuildLibraryTest, TheChainAnswersWithTheGuildsFormatters) {
  const auto* chain = StandardResolver::Instance;
  const auto* ranked = chain->GetFormatter<Guild::RankedLoginResponse>();
  ASSERT_NE(ranked, nullptr);
  // The chain returns the very formatter object the guild resolver holds, so the pointers compare
  // equal.
  EXPECT_EQ(ranked, GuildGeneratedResolver::Instance->GetFormatter<Guild::RankedLoginResponse>());
  EXPECT_EQ(chain->GetFormatter<SignedLogin>(),
            GuildGeneratedResolver::Instance->GetFormatter<SignedLogin>());
  EXPECT_NE(chain->GetFormatter<SignedLogin>(), nullptr);
  // The contracts resolver still answers for its exact records only.
  EXPECT_EQ(MessagePack::GeneratedMessagePackResolver::Instance
                ->GetFormatter<Guild::RankedLoginResponse>(),
            nullptr);
  // Only Signed<LoginRequest> has a formatter, so another instantiation of the same template finds
  // none anywhere in the chain.
  EXPECT_EQ(chain->GetFormatter<Guild::Signed<Shared::Requests::RegisterRequest>>(), nullptr);
}

TEST(GuildLibraryTest, GuildTypesTravelWithTheStandardOptions) {
  Guild::RankedLoginResponse ranked;
  ranked.Token = "t";
  // A fixed UTC instant keeps the encoded bytes the same on every run and machine.
  ranked.Expires = Shared::DateTime(Shared::DateTime::UnixEpochTicks, Shared::DateTimeKind::Utc);
  ranked.Rank = 3;
  const auto bytes = WriteWith<Guild::RankedLoginResponse>(ranked);
  // The expected bytes pin down the whole wire form, including element order, so any change to the
  // formatter shows up here.
  EXPECT_EQ(ToHex(bytes), "93 a1 74 d6 ff 00 00 00 00 03");
  MessagePack::MessagePackReader reader(bytes);
  const auto back = ReadWith<Guild::RankedLoginResponse>(reader);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Token, "t");
  EXPECT_EQ(back->Rank, 3);

  SignedLogin login;
  login.Body.Username = "u";
  // The signature defaults to an empty string; setting nullopt tests the absent case instead.
  login.Signature = std::nullopt;
  // The body is the contracts record's own form, found through the chain.
  EXPECT_EQ(ToHex(WriteWith<SignedLogin>(login)), "92 94 a1 75 a0 a0 a0 c0");
}

}  // namespace
}  // namespace Quillmarsh::Tests
