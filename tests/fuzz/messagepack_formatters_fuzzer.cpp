// Reads arbitrary bytes with one of the ten record formatters, chosen by the
// first byte. A refusal must be one of the MessagePack error kinds; anything
// else escaping, or a crash, is a bug. What reads must also write and read back
// to the same form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "shared/formatters/generated_message_pack_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"

namespace {

using namespace MessagePack;
namespace Requests = Quillmarsh::Shared::Requests;
namespace Responses = Quillmarsh::Shared::Responses;

template <class Record>
void ReadAndRewrite(std::span<const std::uint8_t> bytes) {
  const auto options = MessagePackSerializerOptions::Standard();
  const auto& formatter = GetFormatterWithVerify<Record>(options.Resolver);
  MessagePackReader reader(bytes);
  const std::optional<Record> record = formatter.Deserialize(reader, options);
  if (reader.Depth != 0) std::abort();

  MessagePackWriter writer;
  formatter.Serialize(writer, record, options);
  MessagePackReader again(writer.Bytes());
  const std::optional<Record> second = formatter.Deserialize(again, options);
  MessagePackWriter rewriter;
  formatter.Serialize(rewriter, second, options);
  if (!again.End() || rewriter.Bytes() != writer.Bytes()) std::abort();
}

using Reader = void (*)(std::span<const std::uint8_t>);
constexpr Reader kReaders[] = {
    &ReadAndRewrite<Requests::LoginRequest>,
    &ReadAndRewrite<Requests::RegisterRequest>,
    &ReadAndRewrite<Requests::VerifyHWIDRequest>,
    &ReadAndRewrite<Responses::BanUserResponse>,
    &ReadAndRewrite<Responses::LoginResponse>,
    &ReadAndRewrite<Responses::RegisterResponse>,
    &ReadAndRewrite<Responses::ResetPasswordResponse>,
    &ReadAndRewrite<Responses::UnbanUserResponse>,
    &ReadAndRewrite<Responses::UpdateManifest>,
    &ReadAndRewrite<Responses::VerifyHWIDResponse>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Reader read = kReaders[data[0] % std::size(kReaders)];
  try {
    read(std::span(data + 1, size - 1));
  } catch (const EndOfDataError&) {
  } catch (const WrongKindError&) {
  } catch (const OverflowError&) {
  } catch (const DepthError&) {
  } catch (const NotRegisteredError&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected error: %s\n", e.what());
    std::abort();
  }
  return 0;
}
