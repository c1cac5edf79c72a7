#pragma once

// A small library of its own that builds on the contracts records: a type
// derived from one and a template over one. It declares its own generated
// resolver for every type of its namespace.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/records/requests/login_request.h"
#include "shared/records/responses/login_response.h"

namespace Quillmarsh::Tests::Guild {

/// A login answer that also tells the guild rank.
struct RankedLoginResponse : Shared::Responses::LoginResponse {
  std::int32_t Rank = 0;
};

/// Any record with a signature beside it.
template <class Record>
struct Signed {
  Record Body;
  std::optional<std::string> Signature = std::string();
};

/// The guild library's generated resolver: formatters for RankedLoginResponse
/// and Signed<LoginRequest>, none for anything else.
class GuildGeneratedResolver final : public MessagePack::IFormatterResolver {
 public:
  static const MessagePack::IFormatterResolver* const Instance;

  using IFormatterResolver::GetFormatter;
  const MessagePack::IMessagePackFormatterBase* GetFormatter(
      const MessagePack::TypeKey& key) const override;

 private:
  constexpr GuildGeneratedResolver() = default;
  static const GuildGeneratedResolver instance_;
};

extern const MessagePack::GeneratedResolverDeclaration GuildGeneratedMessagePackResolver;

constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(
    const void*) {
  return GuildGeneratedMessagePackResolver;
}

}  // namespace Quillmarsh::Tests::Guild
