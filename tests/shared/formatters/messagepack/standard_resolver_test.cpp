// The order of the standard resolver chain: built-ins, the formatter a type
// names itself, the generated resolver its library declares, the fallbacks.
#include "shared/formatters/messagepack/standard_resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <typeinfo>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/formatters/messagepack/standard_formatters.h"
#include "tests/support/message_pack_test_util.h"

namespace Quillmarsh::Tests::ChainSample {

// Has no formatter of its own; SampleResolver is the only resolver here that knows it.
struct Plain {};
struct Named;
// A value type: always holds a value, as a number does.
struct Tick {};

}  // namespace Quillmarsh::Tests::ChainSample

// Specializing MessagePackValue for Tick marks it as a value type; SampleResolver answers only for
// std::optional<Tick>, and the chain gives Tick itself nullptr.
template <>
struct MessagePack::MessagePackValue<Quillmarsh::Tests::ChainSample::Tick> {
  using Type = Quillmarsh::Tests::ChainSample::Tick;
};

namespace Quillmarsh::Tests::ChainSample {

// Writes nil whatever the value and reads a nil back as a default Value, so the tests tell
// formatters apart only by their addresses.
template <class T>
class NothingFormatter final : public MessagePack::IMessagePackFormatter<T> {
 public:
  using Value = typename MessagePack::IMessagePackFormatter<T>::Value;
  void Serialize(MessagePack::MessagePackWriter& writer, const Value&,
                 const MessagePack::MessagePackSerializerOptions&) const override {
    writer.WriteNil();
  }
  Value Deserialize(MessagePack::MessagePackReader& reader,
                    const MessagePack::MessagePackSerializerOptions&) const override {
    reader.ReadNil();
    return Value{};
  }
};

// Names its formatter through the nested MessagePackFormatter alias, which the chain asks before
// the library's resolver.
struct Named {
  using MessagePackFormatter = NothingFormatter<Named>;
};

// This sample library's own generated resolver, declared the way the contracts
// library declares its own.
class SampleResolver final : public MessagePack::IFormatterResolver {
 public:
  using IFormatterResolver::GetFormatter;
  // Function-local statics give each answer one fixed address for the tests to compare; nullptr
  // means this resolver has no formatter for the type.
  const MessagePack::IMessagePackFormatterBase* GetFormatter(
      const MessagePack::TypeKey& key) const override {
    static const NothingFormatter<Plain> plain;
    static const NothingFormatter<Named> named;
    // Only the optional form of Tick is answered, so a request for a bare Tick finds nothing here.
    static const NothingFormatter<std::optional<Tick>> ticks;
    if (key.Type() == typeid(Plain)) return &plain;
    if (key.Type() == typeid(Named)) return &named;
    if (key.Type() == typeid(std::optional<Tick>)) return &ticks;
    return nullptr;
  }
  static const SampleResolver object;
  static const MessagePack::IFormatterResolver* const Instance;
};
inline const SampleResolver SampleResolver::object;
// Instance points at the single object, and the declaration below holds Instance's address rather
// than the object.
inline const MessagePack::IFormatterResolver* const SampleResolver::Instance = &object;

// The chain loads the resolver through this address and keeps it in the declaration's Resolver, as
// RemembersEachAnswerAfterTheFirstRequest checks for the counting library.
inline const MessagePack::GeneratedResolverDeclaration kDeclaration{&SampleResolver::Instance, 3,
                                                                    1};
// Every call returns the same declaration whatever pointer it is given; this is how the chain
// reaches SampleResolver for Plain, Named and Tick.
constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(
    const void*) {
  return kDeclaration;
}

}  // namespace Quillmarsh::Tests::ChainSample

// A library whose generated resolver counts how often it is asked.
namespace Quillmarsh::Tests::CountingSample {

struct Counted {};
struct Missing {};

// Knows only Counted and counts every call, hits and misses alike.
class CountingResolver final : public MessagePack::IFormatterResolver {
 public:
  using IFormatterResolver::GetFormatter;
  const MessagePack::IMessagePackFormatterBase* GetFormatter(
      const MessagePack::TypeKey& key) const override {
    static const ChainSample::NothingFormatter<Counted> counted;
    // Counted before the type is compared, so a request for Missing is counted too.
    ++asked;
    return key.Type() == typeid(Counted) ? &counted : nullptr;
  }
  // Static and shared by every use of the class; the test reads its change, not its value.
  static inline std::atomic<int> asked{0};
  static const CountingResolver object;
  static const MessagePack::IFormatterResolver* const Instance;
};
inline const CountingResolver CountingResolver::object;
inline const MessagePack::IFormatterResolver* const CountingResolver::Instance = &object;

inline const MessagePack::GeneratedResolverDeclaration kDeclaration{&CountingResolver::Instance, 3,
                                                                    1};
constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(
    const void*) {
  return kDeclaration;
}

}  // namespace Quillmarsh::Tests::CountingSample

// A resolver that breaks its contract: every type gets the 32-bit integer
// formatter.
namespace Quillmarsh::Tests {
class LyingResolver final : public MessagePack::IFormatterResolver {
 public:
  using IFormatterResolver::GetFormatter;
  // Hands back the Int32Formatter for any key, so only a request for std::int32_t gets a formatter
  // of the right type.
  const MessagePack::IMessagePackFormatterBase* GetFormatter(
      const MessagePack::TypeKey&) const override {
    static const MessagePack::Formatters::Int32Formatter int32;
    return &int32;
  }
};
}  // namespace Quillmarsh::Tests

namespace Quillmarsh::Tests {
namespace {

using MessagePack::StandardResolver;
namespace Sample = ChainSample;

TEST(StandardResolverTest, AsksInItsOrder) {
  // The one standard chain; built-in answers are compared by formatter type, sample answers by
  // address.
  const auto* chain = StandardResolver::Instance;
  // Built-in.
  EXPECT_EQ(typeid(*chain->GetFormatter<std::string>()),
            typeid(MessagePack::Formatters::StringFormatter));
  EXPECT_EQ(typeid(*chain->GetFormatter<std::int32_t>()),
            typeid(MessagePack::Formatters::Int32Formatter));
  EXPECT_EQ(typeid(*chain->GetFormatter<bool>()),
            typeid(MessagePack::Formatters::BooleanFormatter));
  // The type's own formatter wins over its library's resolver.
  EXPECT_EQ(chain->GetFormatter<Sample::Named>(),
            MessagePack::Detail::SelfNamedFormatterOf<Sample::Named>());
  // SampleResolver has a formatter for Named, yet the chain's answer is not that one.
  EXPECT_NE(chain->GetFormatter<Sample::Named>(),
            Sample::SampleResolver::Instance->GetFormatter<Sample::Named>());
  // The library's resolver, found through its declaration.
  EXPECT_EQ(chain->GetFormatter<Sample::Plain>(),
            Sample::SampleResolver::Instance->GetFormatter<Sample::Plain>());
  // ...and before the fallbacks, which would answer for an optional value.
  EXPECT_EQ(chain->GetFormatter<std::optional<Sample::Tick>>(),
            Sample::SampleResolver::Instance->GetFormatter<std::optional<Sample::Tick>>());
  // The fallback.
  EXPECT_EQ(typeid(*chain->GetFormatter<std::optional<std::int32_t>>()),
            typeid(MessagePack::NullableFormatter<std::int32_t>));
  // Nothing in the chain answers for a bare Tick, so the result is nullptr rather than an error.
  EXPECT_EQ(chain->GetFormatter<Sample::Tick>(), nullptr);
}

TEST(StandardResolverTest, RemembersEachAnswerAfterTheFirstRequest) {
  const auto* chain = StandardResolver::Instance;
  namespace Counting = CountingSample;
  // The chain's answers last for the whole process, so the counter is read first and only its
  // change is checked.
  const int before = Counting::CountingResolver::asked;
  // The first request for each type reaches CountingResolver, once for Counted and once for
  // Missing.
  const auto* first = chain->GetFormatter<Counting::Counted>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(chain->GetFormatter<Counting::Missing>(), nullptr);
  // A hundred more requests for each type return the same answers without asking the resolver
  // again.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(chain->GetFormatter<Counting::Counted>(), first);
    EXPECT_EQ(chain->GetFormatter<Counting::Missing>(), nullptr);
  }
  EXPECT_EQ(Counting::CountingResolver::asked - before, 2)
      << "the library's resolver is asked once per type, and none is remembered too";
  EXPECT_EQ(Counting::kDeclaration.Resolver.load(), Counting::CountingResolver::Instance)
      << "the resolver is remembered per library";
  // The remembered answer is kept on the type's TypeKey, in ChainAnswer.
  const MessagePack::IMessagePackFormatterBase* remembered = nullptr;
  EXPECT_TRUE(MessagePack::TypeKey::Of<Counting::Counted>().ChainAnswer.TryGet(remembered));
  EXPECT_EQ(remembered, first);
}

TEST(StandardResolverTest, AFormatterOfAnotherTypeIsRefused) {
  const LyingResolver liar;
  // Asked for std::int32_t, the Int32Formatter has the requested type and is handed out.
  EXPECT_NE(liar.GetFormatter<std::int32_t>(), nullptr) << "the honest answer passes";
  try {
    // Asked for std::string, GetFormatter compares the formatter's type with the requested one and
    // throws FormatterMismatchError naming the resolver, the requested type and the formatter's
    // type.
    liar.GetFormatter<std::string>();
    ADD_FAILURE() << "a formatter of int was handed out as one of std::string";
  } catch (const MessagePack::FormatterMismatchError& e) {
    EXPECT_EQ(std::string(e.what()),
              "resolver Quillmarsh::Tests::LyingResolver answered std::__cxx11::basic_string<char, "
              "std::char_traits<char>, std::allocator<char> > with a formatter of int");
  }
  // A record formatter that meets such a resolver reports it instead of
  // writing through the wrong type.
  const MessagePack::MessagePackSerializerOptions lying{&liar, {}};
  // The record formatter comes from the standard chain, but its fields' formatters are looked up
  // through the options passed to Serialize and Deserialize, here the liar's.
  const auto& formatter =
      *MessagePack::StandardResolver::Instance->GetFormatter<Shared::Requests::VerifyHWIDRequest>();
  MessagePack::MessagePackWriter writer;
  EXPECT_THROW(formatter.Serialize(writer, Shared::Requests::VerifyHWIDRequest{}, lying),
               MessagePack::FormatterMismatchError);
  // A valid VerifyHWIDRequest with an empty Hwid, so the read fails only at the lookup of its text
  // formatter.
  const auto bytes = Hex("91 a0");
  MessagePack::MessagePackReader reader(bytes);
  EXPECT_THROW(formatter.Deserialize(reader, lying), MessagePack::FormatterMismatchError);
}

TEST(StandardResolverTest, FallbackWritesOptionalValues) {
  // The fallback writes nil for nullopt and otherwise the inner value's shortest form.
  EXPECT_EQ(ToHex(WriteWith<std::optional<std::int32_t>>(std::nullopt)), "c0");
  EXPECT_EQ(ToHex(WriteWith<std::optional<std::int32_t>>(-33)), "d0 df");
  EXPECT_EQ(ToHex(WriteWith<std::optional<bool>>(true)), "c3");
  // A nil, then 256 as uint 16, read in turn by the same reader.
  const auto bytes = Hex("c0 cd 01 00");
  MessagePack::MessagePackReader reader(bytes);
  EXPECT_EQ(ReadWith<std::optional<std::int32_t>>(reader), std::nullopt);
  EXPECT_EQ(ReadWith<std::optional<std::int32_t>>(reader), 256);
}

TEST(StandardResolverTest, StandardOptionsCarryTheChainAndDepth500) {
  // The standard options carry the standard chain and a maximum depth of 500.
  const auto options = MessagePack::MessagePackSerializerOptions::Standard();
  EXPECT_EQ(options.Resolver, StandardResolver::Instance);
  EXPECT_EQ(options.Security.MaximumObjectGraphDepth, 500);
}

}  // namespace
}  // namespace Quillmarsh::Tests
