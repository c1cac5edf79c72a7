/*
 * Tests that GeneratedMessagePackResolver hands out one formatter object for each record in
 * Shared::MessagePackRecords, at that record's list position, and nullptr for every other type:
 * derived types, namesakes in other namespaces, optionals and pointers. It also checks that
 * StandardResolver reaches the same objects, and that the answer is stored on the type's TypeKey
 * together with the library that gave it. Concurrent first requests must agree on one object. That
 * check runs in death-test child processes, so every child meets a resolver that no one has asked
 * yet.
 */
#include "shared/formatters/generated_message_pack_resolver.h"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include "shared/formatters/messagepack/builtin_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/formatters/messagepack/standard_formatters.h"
#include "shared/formatters/messagepack/standard_resolver.h"
#include "shared/records/api/login_request.h"
#include "shared/records/api/register_request.h"
#include "shared/records/api/verify_hwid_request.h"
#include "tests/support/message_pack_test_util.h"

// A stand-in for a record of another namespace that shares a name with one of
// the ten.
namespace Quillmarsh::Tests::Elsewhere {
// It has the same unqualified name as Requests::LoginRequest, but lookup must treat it as a
// separate type.
struct LoginRequest {
  std::string Username;
};
}  // namespace Quillmarsh::Tests::Elsewhere

namespace Quillmarsh::Tests {
namespace {

using MessagePack::GeneratedMessagePackResolver;
using MessagePack::IMessagePackFormatterBase;
using MessagePack::TypeKey;
using Generated = GeneratedMessagePackResolver::Quillmarsh::Shared;
namespace Requests = Shared::Requests;
namespace Responses = Shared::Responses;

// Derived from a listed record; lookup matches the exact type only, so this must get nullptr.
struct DerivedLoginResponse : Responses::LoginResponse {};

/// Position of T in the library's record list, which is the index of the
/// resolver's table; -1 when T is not listed.
template <class T, class... Records>
constexpr int IndexIn(MessagePack::TypeList<Records...>) {
  // Walks the is_same results in list order. For example, when T is third the list starts {false,
  // false, true}, so the result is 2; a repeated type gives its first position.
  int index = 0;
  for (bool listed : {std::is_same_v<T, Records>...}) {
    if (listed) return index;
    ++index;
  }
  return -1;
}

template <class Record, class Formatter>
void ExpectFormatter(int index) {
  const auto* resolver = GeneratedMessagePackResolver::Instance;
  const auto* first = resolver->GetFormatter<Record>();
  ASSERT_NE(first, nullptr) << typeid(Record).name();
  EXPECT_EQ(typeid(*first), typeid(Formatter));
  // A second request must return the same pointer, not a new formatter.
  EXPECT_EQ(resolver->GetFormatter<Record>(), first) << "one object per type";
  EXPECT_EQ(MessagePack::StandardResolver::Instance->GetFormatter<Record>(), first)
      << "the standard chain reaches the same object without registration";

  // The expected index is checked against the record list, so the order of the ten calls below
  // fixes each record's table slot.
  EXPECT_EQ(IndexIn<Record>(Shared::MessagePackRecords{}), index) << typeid(Record).name();
  // The answer stays with the type's key, so later requests read it there.
  const IMessagePackFormatterBase* remembered = nullptr;
  // TryGet writes the stored answer into remembered and reports whether one was there.
  EXPECT_TRUE(TypeKey::Of<Record>().LibraryAnswer.TryGet(remembered));
  EXPECT_EQ(remembered, first);
  EXPECT_EQ(TypeKey::Of<Record>().Library, &Shared::ContractsGeneratedMessagePackResolver);
}

// Indices 0 to 9 put the requests before the responses, with each group in alphabetical order.
TEST(GeneratedMessagePackResolverTest, HandsOutTheFormatterOfEachRecord) {
  ExpectFormatter<Requests::LoginRequest, Generated::Requests::LoginRequestFormatter>(0);
  ExpectFormatter<Requests::RegisterRequest, Generated::Requests::RegisterRequestFormatter>(1);
  ExpectFormatter<Requests::VerifyHWIDRequest, Generated::Requests::VerifyHWIDRequestFormatter>(2);
  ExpectFormatter<Responses::BanUserResponse, Generated::Responses::BanUserResponseFormatter>(3);
  ExpectFormatter<Responses::LoginResponse, Generated::Responses::LoginResponseFormatter>(4);
  ExpectFormatter<Responses::RegisterResponse, Generated::Responses::RegisterResponseFormatter>(5);
  ExpectFormatter<Responses::ResetPasswordResponse,
                  Generated::Responses::ResetPasswordResponseFormatter>(6);
  ExpectFormatter<Responses::UnbanUserResponse, Generated::Responses::UnbanUserResponseFormatter>(
      7);
  ExpectFormatter<Responses::UpdateManifest, Generated::Responses::UpdateManifestFormatter>(8);
  ExpectFormatter<Responses::VerifyHWIDResponse, Generated::Responses::VerifyHWIDResponseFormatter>(
      9);
  // Ten checked records and a list size of 10 mean no other record is listed.
  EXPECT_EQ(Shared::MessagePackRecords::Size, 10);
}

template <class T>
void ExpectNone() {
  const auto* resolver = GeneratedMessagePackResolver::Instance;
  EXPECT_EQ(resolver->GetFormatter<T>(), nullptr) << typeid(T).name();
  // Asking again checks that a remembered miss also stays nullptr.
  EXPECT_EQ(resolver->GetFormatter<T>(), nullptr) << "asked again: " << typeid(T).name();
  EXPECT_EQ(IndexIn<T>(Shared::MessagePackRecords{}), -1);
}

TEST(GeneratedMessagePackResolverTest, HasNoneForAnyOtherType) {
  ExpectNone<DerivedLoginResponse>();
  ExpectNone<std::string>();
  ExpectNone<std::optional<std::string>>();
  ExpectNone<Shared::DateTime>();
  ExpectNone<std::int32_t>();
  ExpectNone<bool>();
  ExpectNone<Elsewhere::LoginRequest>();
  // The API's namesakes of the request records have no MessagePack form.
  ExpectNone<Quillmarsh::Shared::Api::Requests::LoginRequest>();
  ExpectNone<Quillmarsh::Shared::Api::Requests::RegisterRequest>();
  ExpectNone<Quillmarsh::Shared::Api::Requests::VerifyHWIDRequest>();
  ExpectNone<std::optional<Requests::LoginRequest>>();
  ExpectNone<const Requests::LoginRequest*>();
}

// Builtins such as std::string come from BuiltinResolver's own object, and DateTime gets a
// DateTimeFormatter; unknown types yield nullptr.
TEST(GeneratedMessagePackResolverTest, StandardChainAnswersBuiltinsFirstAndRefusesTheRest) {
  const auto* chain = MessagePack::StandardResolver::Instance;
  EXPECT_EQ(chain->GetFormatter<std::string>(),
            MessagePack::Resolvers::BuiltinResolver::Instance->GetFormatter<std::string>());
  EXPECT_NE(dynamic_cast<const MessagePack::Formatters::DateTimeFormatter*>(
                chain->GetFormatter<Shared::DateTime>()),
            nullptr);
  EXPECT_EQ(chain->GetFormatter<DerivedLoginResponse>(), nullptr);
  EXPECT_EQ(chain->GetFormatter<Elsewhere::LoginRequest>(), nullptr);
  EXPECT_EQ(chain->GetFormatter<Quillmarsh::Shared::Api::Requests::LoginRequest>(), nullptr);
  try {
    // GetFormatterWithVerify turns nullptr into NotRegisteredError, whose message names the
    // qualified type and the resolver.
    MessagePack::GetFormatterWithVerify<Elsewhere::LoginRequest>(chain);
    ADD_FAILURE() << "an unknown type got a formatter";
  } catch (const MessagePack::NotRegisteredError& e) {
    EXPECT_STREQ(e.what(),
                 "Quillmarsh::Tests::Elsewhere::LoginRequest is not registered in resolver "
                 "MessagePack::StandardResolver");
  }
}

// Concurrent first requests must meet a resolver that nobody asked before, so
// each runs in a fresh child process.
template <class Record>
void FirstRequestsRace() {
  constexpr std::size_t kThreads = 16;
  std::vector<const IMessagePackFormatterBase*> seen(kThreads);
  // All 16 threads wait at the barrier, so their first requests overlap as closely as possible.
  std::barrier start(kThreads);
  {
    // The jthreads join when this block ends, so seen is complete before it is read.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        seen[i] = GeneratedMessagePackResolver::Instance->GetFormatter<Record>();
      });
    }
  }
  const std::set<const IMessagePackFormatterBase*> distinct(seen.begin(), seen.end());
  // Exit code 0 only when every thread saw the same non-null pointer.
  std::exit(distinct.size() == 1 && *distinct.begin() != nullptr ? 0 : 1);
}

TEST(GeneratedMessagePackResolverDeathTest, ConcurrentFirstRequestsGetOneObject) {
  // The threadsafe style re-runs the test binary for each child, so the resolver's statics start
  // unasked in every EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three records from different table positions (3, 8 and 0) are each raced in a separate child;
  // the empty pattern accepts any output.
  EXPECT_EXIT(FirstRequestsRace<Responses::BanUserResponse>(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(FirstRequestsRace<Responses::UpdateManifest>(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(FirstRequestsRace<Requests::LoginRequest>(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Quillmarsh::Tests
