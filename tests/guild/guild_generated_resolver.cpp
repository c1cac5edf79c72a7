/*
 * Supplies MessagePack formatters for the guild library's two types, and a resolver that hands
 * them out by type key. Each formatter writes nil for an empty optional. Otherwise it writes a
 * fixed-length array, filling each record field through the formatter that the options' resolver
 * returns for its type, so a nested contracts record keeps its own form. Reading checks the array
 * length and throws MessagePackError when it differs. The resolver's static instance and the
 * GeneratedResolverDeclaration that points at it are both constinit, so they exist before any
 * dynamic initialisation that might look them up.
 */
#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_serializer_options.h"
#include "shared/formatters/messagepack/message_pack_writer.h"
#include "tests/guild/guild_records.h"

namespace Quillmarsh::Tests::Guild {
namespace {

using MessagePack::GetFormatterWithVerify;
using MessagePack::MessagePackReader;
using MessagePack::MessagePackSerializerOptions;
using MessagePack::MessagePackWriter;

// Token, Expires, Rank: the base record's elements first.
class RankedLoginResponseFormatter final
    : public MessagePack::IMessagePackFormatter<RankedLoginResponse> {
 public:
  void Serialize(MessagePackWriter& writer, const std::optional<RankedLoginResponse>& value,
                 const MessagePackSerializerOptions& options) const override {
    if (!value) return writer.WriteNil();
    writer.WriteArrayHeader(3);
    GetFormatterWithVerify<std::string>(options.Resolver).Serialize(writer, value->Token, options);
    GetFormatterWithVerify<Shared::DateTime>(options.Resolver)
        .Serialize(writer, value->Expires, options);
    // Rank is written straight to the writer as a 32-bit integer instead of through a resolved
    // formatter, and Deserialize reads it back the same way.
    writer.WriteInt32(value->Rank);
  }
  std::optional<RankedLoginResponse> Deserialize(
      MessagePackReader& reader, const MessagePackSerializerOptions& options) const override {
    if (reader.TryReadNil()) return std::nullopt;
    // Reading the header consumes it, so the element reads below start at the first element; a
    // wrong count throws before any field is read.
    if (reader.ReadArrayHeader() != 3) throw MessagePack::MessagePackError("three elements");
    RankedLoginResponse value;
    value.Token =
        GetFormatterWithVerify<std::string>(options.Resolver).Deserialize(reader, options);
    value.Expires =
        GetFormatterWithVerify<Shared::DateTime>(options.Resolver).Deserialize(reader, options);
    value.Rank = reader.ReadInt32();
    return value;
  }
};

// The body by its own formatter from the options, then the signature.
class SignedLoginRequestFormatter final
    : public MessagePack::IMessagePackFormatter<Signed<Shared::Requests::LoginRequest>> {
 public:
  using Value = std::optional<Signed<Shared::Requests::LoginRequest>>;
  void Serialize(MessagePackWriter& writer, const Value& value,
                 const MessagePackSerializerOptions& options) const override {
    if (!value) return writer.WriteNil();
    writer.WriteArrayHeader(2);
    GetFormatterWithVerify<Shared::Requests::LoginRequest>(options.Resolver)
        .Serialize(writer, value->Body, options);
    GetFormatterWithVerify<std::string>(options.Resolver)
        .Serialize(writer, value->Signature, options);
  }
  Value Deserialize(MessagePackReader& reader,
                    const MessagePackSerializerOptions& options) const override {
    if (reader.TryReadNil()) return std::nullopt;
    if (reader.ReadArrayHeader() != 2) throw MessagePack::MessagePackError("two elements");
    Signed<Shared::Requests::LoginRequest> value;
    // Signed holds the record by value while formatters return an optional, hence the dereference.
    value.Body = *GetFormatterWithVerify<Shared::Requests::LoginRequest>(options.Resolver)
                      .Deserialize(reader, options);
    value.Signature =
        GetFormatterWithVerify<std::string>(options.Resolver).Deserialize(reader, options);
    return value;
  }
};

}  // namespace

constinit const GuildGeneratedResolver GuildGeneratedResolver::instance_;
constinit const MessagePack::IFormatterResolver* const GuildGeneratedResolver::Instance =
    &instance_;

const MessagePack::IMessagePackFormatterBase* GuildGeneratedResolver::GetFormatter(
    const MessagePack::TypeKey& key) const {
  // Function-local statics are built on the first lookup and live for the rest of the program, so
  // the returned pointers stay valid for every caller.
  static const RankedLoginResponseFormatter ranked;
  static const SignedLoginRequestFormatter signed_login;
  // Matching is on the exact type, so a base record such as LoginResponse, or any other Signed
  // instantiation, falls through to nullptr and leaves other resolvers in a chain to answer.
  if (key.Type() == typeid(RankedLoginResponse)) return &ranked;
  if (key.Type() == typeid(Signed<Shared::Requests::LoginRequest>)) return &signed_login;
  return nullptr;
}

// guild_records.h returns this declaration from MessagePackGeneratedResolver for the guild
// namespace, which is how a type key of a guild type gets to it.
constinit const MessagePack::GeneratedResolverDeclaration GuildGeneratedMessagePackResolver{
    &GuildGeneratedResolver::Instance, 1, 0};

}  // namespace Quillmarsh::Tests::Guild
