// Every record against implementations of MessagePack that share no code with
// ours: msgpack-cxx in process, and Debian's python3-msgpack as a process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <msgpack.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "tests/support/message_pack_test_util.h"

namespace Quillmarsh::Tests {
namespace {

using MessagePack::MessagePackReader;
using Shared::DateTime;
using Shared::DateTimeKind;
namespace Requests = Shared::Requests;
namespace Responses = Shared::Responses;

// 300 bytes need a str 16 header and 70000 bytes a str 32 header.
const std::string kLong300(300, 'x');
const std::string kLong70000(70000, 'y');
// Non-ASCII bytes given as escapes; every implementation must keep them byte for byte.
const std::string kUnicode = "Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae";

// Empty and absent text kept apart, 31 and 32 bytes across the fixstr border, then lengths past
// the str 8 and str 16 borders.
std::vector<std::optional<std::string>> SampleTexts() {
  return {std::string(),        std::nullopt,         std::string("a"), kUnicode,
          std::string(31, 'z'), std::string(32, 'z'), kLong300,         kLong70000};
}

std::vector<std::int32_t> SampleIds() {
  // Both sides of each integer form's border: 127/128, 255/256, 65535/65536, -32/-33, -128/-129,
  // -32768/-32769, plus the two int32 extremes.
  return {0,
          1,
          -1,
          127,
          128,
          255,
          256,
          -32,
          -33,
          -128,
          -129,
          65535,
          65536,
          -32768,
          -32769,
          2147483647,
          -2147483647 - 1};
}

std::vector<DateTime> SampleTimes() {
  // Tick 0 and MaxTicks at the ends, 1970 exactly and 0.5 s after it, the last tick before 1970
  // with negative seconds, 2^32 and 2^34 seconds after 1970 where the timestamp form widens, and a
  // leap day with a seven-digit fraction.
  return {DateTime(0, DateTimeKind::Utc),
          DateTime(TicksOf(1970, 1, 1), DateTimeKind::Utc),
          DateTime(TicksOf(1970, 1, 1, 0, 0, 0, 5'000'000), DateTimeKind::Utc),
          DateTime(TicksOf(1969, 12, 31, 23, 59, 59, 9'999'999), DateTimeKind::Utc),
          DateTime(TicksOf(2024, 2, 29, 12, 30, 45, 1234567), DateTimeKind::Utc),
          DateTime(TicksOf(2106, 2, 7, 6, 28, 16), DateTimeKind::Utc),
          DateTime(TicksOf(2514, 5, 30, 1, 53, 4), DateTimeKind::Utc),
          DateTime(DateTime::MaxTicks, DateTimeKind::Utc)};
}

// A few records of each type that between them take every sample value.
struct Samples {
  std::vector<Requests::LoginRequest> login_requests;
  std::vector<Requests::RegisterRequest> register_requests;
  std::vector<Requests::VerifyHWIDRequest> verify_requests;
  std::vector<Responses::BanUserResponse> bans;
  std::vector<Responses::LoginResponse> logins;
  std::vector<Responses::RegisterResponse> registrations;
  std::vector<Responses::ResetPasswordResponse> resets;
  std::vector<Responses::UnbanUserResponse> unbans;
  std::vector<Responses::UpdateManifest> manifests;
  std::vector<Responses::VerifyHWIDResponse> verifications;

  // std::tie yields references, so std::apply reaches every list in place, in this order.
  auto All() {
    return std::tie(login_requests, register_requests, verify_requests, bans, logins, registrations,
                    resets, unbans, manifests, verifications);
  }
};

Samples MakeSamples() {
  Samples s;
  const auto texts = SampleTexts();
  const auto ids = SampleIds();
  const auto times = SampleTimes();
  // b runs three texts ahead of a, wrapping around, so every field takes every sample text and
  // paired fields usually differ; with eight texts, i = 6 pairs texts[6] with texts[1].
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& a = texts[i];
    const auto& b = texts[(i + 3) % texts.size()];
    s.login_requests.push_back({a, b, a, b});
    s.register_requests.push_back({b, a});
    s.verify_requests.push_back({a});
    s.manifests.push_back({a, b, std::string("9f86d081884c7d65"), b, a});
    // IsValid alternates, so both booleans are covered.
    s.verifications.push_back({i % 2 == 0, a});
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The seventeen ids cycle through the eight texts by index.
    const auto& text = texts[i % texts.size()];
    s.bans.push_back({ids[i], text, texts[(i + 1) % texts.size()]});
    s.registrations.push_back({ids[i], text});
    s.resets.push_back({ids[i], text});
    s.unbans.push_back({ids[i], text});
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    s.logins.push_back({texts[i % texts.size()], times[i]});
  }
  // A default-built LoginResponse adds the nil Token and the default expiry.
  s.logins.push_back(Responses::LoginResponse{});
  return s;
}

// The timestamp that a UTC date-time stands for: whole seconds since 1970,
// counted downwards, and the nanoseconds of the second.
timespec TimestampOf(const DateTime& time) {
  // Ticks since 1970; each tick is 100 ns, as tv_nsec below shows.
  const std::int64_t unix_ticks = time.Ticks() - DateTime::UnixEpochTicks;
  std::int64_t seconds = unix_ticks / DateTime::TicksPerSecond;
  std::int64_t rest = unix_ticks % DateTime::TicksPerSecond;
  // C++ division truncates toward zero, so a negative remainder is moved into the second before:
  // one tick before 1970 gives seconds 0 and rest -1, adjusted to seconds -1 and rest 9,999,999,
  // that is 999,999,900 ns.
  if (rest < 0) {
    rest += DateTime::TicksPerSecond;
    --seconds;
  }
  timespec ts{};
  ts.tv_sec = seconds;
  ts.tv_nsec = rest * 100;
  return ts;
}

// What msgpack-cxx read must equal the field it came from.
void ExpectSame(const msgpack::object& element, const std::optional<std::string>& text) {
  if (!text) {
    // An absent text must reach msgpack-cxx as nil, not as an empty str.
    EXPECT_EQ(element.type, msgpack::type::NIL);
    return;
  }
  ASSERT_EQ(element.type, msgpack::type::STR);
  EXPECT_EQ(element.as<std::string>(), *text);
}
void ExpectSame(const msgpack::object& element, std::int32_t id) {
  // as<std::int64_t> accepts whichever integer form was written, so only the value is compared.
  EXPECT_EQ(element.as<std::int64_t>(), id);
}
void ExpectSame(const msgpack::object& element, bool flag) {
  ASSERT_EQ(element.type, msgpack::type::BOOLEAN);
  EXPECT_EQ(element.as<bool>(), flag);
}
void ExpectSame(const msgpack::object& element, const DateTime& time) {
  // msgpack-cxx reads the timestamp extension as a timespec; both parts must equal the
  // floor-divided form above.
  const timespec theirs = element.as<timespec>();
  const timespec expected = TimestampOf(time);
  EXPECT_EQ(theirs.tv_sec, expected.tv_sec);
  EXPECT_EQ(theirs.tv_nsec, expected.tv_nsec);
}

// msgpack-cxx's own forms of the fields.
void PackField(msgpack::packer<msgpack::sbuffer>& packer, const std::optional<std::string>& t) {
  // msgpack-cxx writes nullopt as nil and a string as str.
  packer.pack(t);
}
void PackField(msgpack::packer<msgpack::sbuffer>& packer, std::int32_t id) { packer.pack(id); }
void PackField(msgpack::packer<msgpack::sbuffer>& packer, bool flag) { packer.pack(flag); }
void PackField(msgpack::packer<msgpack::sbuffer>& packer, const DateTime& time) {
  // msgpack-cxx picks the timestamp form itself from the timespec.
  packer.pack(TimestampOf(time));
}

// A date-time comes back in UTC; the samples hold none in local time.
template <class Record>
Record AsReadBack(Record record) {
  // Only LoginResponse holds a date-time; other records come back as given.
  if constexpr (std::is_same_v<Record, Responses::LoginResponse>) {
    record.Expires = DateTime(record.Expires.Ticks(), DateTimeKind::Utc);
  }
  return record;
}

template <class Record>
void CheckAgainstMsgpackCxx(const std::vector<Record>& records) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(std::string(typeid(Record).name()) + " sample " + std::to_string(i));
    const Record& record = records[i];
    // Fields gives the record's fields as a tuple, in the order its array holds them.
    const auto fields = Fields(record);
    constexpr std::size_t kCount = std::tuple_size_v<decltype(fields)>;

    // Ours writes, theirs reads.
    const auto ours = WriteWith<Record>(record);
    const msgpack::object_handle handle =
        msgpack::unpack(reinterpret_cast<const char*>(ours.data()), ours.size());
    const msgpack::object& array = handle.get();
    ASSERT_EQ(array.type, msgpack::type::ARRAY);
    // A record is one array with one element per field.
    ASSERT_EQ(array.via.array.size, kCount);
    // The index sequence pairs element K with field K at compile time, so each field uses its own
    // ExpectSame overload.
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (ExpectSame(array.via.array.ptr[K], std::get<K>(fields)), ...);
    }
    (std::make_index_sequence<kCount>());

    // Theirs writes, ours reads.
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    // msgpack-cxx writes the same layout with its own choice of forms, which ours must read and
    // consume completely.
    packer.pack_array(kCount);
    std::apply([&](const auto&... field) { (PackField(packer, field), ...); }, fields);
    const std::vector<std::uint8_t> theirs(buffer.data(), buffer.data() + buffer.size());
    MessagePackReader reader(theirs);
    const auto read = ReadWith<Record>(reader);
    ASSERT_TRUE(read.has_value());
    // Compared with the read-back form, since a date-time returns in UTC.
    EXPECT_EQ(Fields(*read), Fields(AsReadBack(record)));
    EXPECT_TRUE(reader.End());
  }
}

TEST(PeerRoundTripTest, EveryRecordAgainstMsgpackCxx) {
  Samples samples = MakeSamples();
  std::apply([](const auto&... lists) { (CheckAgainstMsgpackCxx(lists), ...); }, samples.All());
}

constexpr const char* kPython = "/usr/bin/python3";

// Reads each line of hex, decodes it with python3-msgpack and writes what
// python3-msgpack encodes from the decoded value.
constexpr const char* kRepack = R"(import sys, msgpack
for line in sys.stdin:
    value = msgpack.unpackb(bytes.fromhex(line.strip()), raw=False, timestamp=0)
    print(msgpack.packb(value, use_bin_type=True).hex())
)";

TEST(PeerRoundTripTest, EveryRecordAgainstPythonMsgpack) {
  // A failed import, its error output discarded, skips the test instead of failing it.
  if (std::system((std::string(kPython) + " -c 'import msgpack' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "python3-msgpack is not installed";
  }
  // The time and process id in the folder's name keep runs at the same moment apart.
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("quill_peer_" + std::to_string(std::time(nullptr)) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto script = folder / "repack.py";
  const auto input = folder / "ours.hex";
  const auto output = folder / "theirs.hex";
  // The script's raw=False and use_bin_type=True keep str values as str, and timestamp=0 keeps
  // timestamps as msgpack Timestamp objects, which packb writes back as timestamps.
  std::ofstream(script) << kRepack;

  // Each record's bytes beside a reader that checks python's bytes for it.
  std::vector<std::vector<std::uint8_t>> ours;
  // checks[i] verifies python's bytes for the record whose bytes are ours[i]; both vectors are
  // filled in the same order, and each lambda holds its own copy of the record.
  std::vector<std::function<void(const std::vector<std::uint8_t>&)>> checks;
  Samples samples = MakeSamples();
  std::apply(
      [&](const auto&... lists) {
        auto add = [&](const auto& records) {
          using Record = typename std::decay_t<decltype(records)>::value_type;
          for (const Record& record : records) {
            ours.push_back(WriteWith<Record>(record));
            checks.push_back([record](const std::vector<std::uint8_t>& theirs) {
              MessagePackReader reader(theirs);
              const auto read = ReadWith<Record>(reader);
              ASSERT_TRUE(read.has_value());
              EXPECT_EQ(Fields(*read), Fields(AsReadBack(record)));
            });
          }
        };
        (add(lists), ...);
      },
      samples.All());
  {
    std::ofstream out(input);
    for (const auto& bytes : ours) {
      // Two lowercase hex digits per byte and one record per line, the form bytes.fromhex reads.
      for (std::uint8_t b : bytes) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
      out << '\n';
    }
  }
  // The shell feeds our file to the script and sends its output to theirs.hex; any nonzero status
  // fails the test.
  const std::string command = std::string(kPython) + " " + script.string() + " < " +
                              input.string() + " > " + output.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream in(output);
  std::string line;
  std::size_t index = 0;
  while (std::getline(in, line)) {
    // More lines than records would run past checks.
    ASSERT_LT(index, ours.size());
    const auto theirs = Hex(line);
    // The forms are canonical, so equal bytes mean python read the same values.
    EXPECT_EQ(ToHex(theirs), ToHex(ours[index])) << "record " << index;
    // Beyond equal bytes, our reader must read python's output back to the record.
    checks[index](theirs);
    ++index;
  }
  // Fewer lines than records fails as well.
  EXPECT_EQ(index, ours.size());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Quillmarsh::Tests
