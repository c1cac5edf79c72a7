#include "shared/formatters/generated_message_pack_resolver.h"

#include <stdexcept>

#include "shared/formatters/message_pack_library.h"

namespace MessagePack {

constinit const GeneratedMessagePackResolver GeneratedMessagePackResolver::instance_;
constinit const IFormatterResolver* const GeneratedMessagePackResolver::Instance = &instance_;

namespace {

// Index order of the lookup table; the choice over it below must match.
enum RecordIndex {
  kLoginRequest,
  kRegisterRequest,
  kVerifyHWIDRequest,
  kBanUserResponse,
  kLoginResponse,
  kRegisterResponse,
  kResetPasswordResponse,
  kUnbanUserResponse,
  kUpdateManifest,
  kVerifyHWIDResponse,
};

}  // namespace

const std::unordered_map<std::type_index, int>&
GeneratedMessagePackResolver::GeneratedMessagePackResolverGetFormatterHelper::closedTypeLookup() {
  static const std::unordered_map<std::type_index, int> lookup = [] {
    std::unordered_map<std::type_index, int> map;
    map.reserve(10);
    auto add = [&map](const std::type_info& type, int index) {
      if (!map.emplace(type, index).second) {
        throw std::logic_error(TypeName(type) + " appears twice in the formatter table");
      }
    };
    add(typeid(Contracts::Requests::LoginRequest), kLoginRequest);
    add(typeid(Contracts::Requests::RegisterRequest), kRegisterRequest);
    add(typeid(Contracts::Requests::VerifyHWIDRequest), kVerifyHWIDRequest);
    add(typeid(Contracts::Responses::BanUserResponse), kBanUserResponse);
    add(typeid(Contracts::Responses::LoginResponse), kLoginResponse);
    add(typeid(Contracts::Responses::RegisterResponse), kRegisterResponse);
    add(typeid(Contracts::Responses::ResetPasswordResponse), kResetPasswordResponse);
    add(typeid(Contracts::Responses::UnbanUserResponse), kUnbanUserResponse);
    add(typeid(Contracts::Responses::UpdateManifest), kUpdateManifest);
    add(typeid(Contracts::Responses::VerifyHWIDResponse), kVerifyHWIDResponse);
    return map;
  }();
  return lookup;
}

std::unique_ptr<IMessagePackFormatterBase>
GeneratedMessagePackResolver::GeneratedMessagePackResolverGetFormatterHelper::GetFormatter(
    std::type_index t) {
  const auto& lookup = closedTypeLookup();
  const auto found = lookup.find(t);
  if (found == lookup.end()) return nullptr;
  using Requests = Quillmarsh::Shared::Requests;
  using Responses = Quillmarsh::Shared::Responses;
  switch (found->second) {
    case kLoginRequest:
      return std::make_unique<Requests::LoginRequestFormatter>();
    case kRegisterRequest:
      return std::make_unique<Requests::RegisterRequestFormatter>();
    case kVerifyHWIDRequest:
      return std::make_unique<Requests::VerifyHWIDRequestFormatter>();
    case kBanUserResponse:
      return std::make_unique<Responses::BanUserResponseFormatter>();
    case kLoginResponse:
      return std::make_unique<Responses::LoginResponseFormatter>();
    case kRegisterResponse:
      return std::make_unique<Responses::RegisterResponseFormatter>();
    case kResetPasswordResponse:
      return std::make_unique<Responses::ResetPasswordResponseFormatter>();
    case kUnbanUserResponse:
      return std::make_unique<Responses::UnbanUserResponseFormatter>();
    case kUpdateManifest:
      return std::make_unique<Responses::UpdateManifestFormatter>();
    case kVerifyHWIDResponse:
      return std::make_unique<Responses::VerifyHWIDResponseFormatter>();
    default:
      return nullptr;
  }
}

const IMessagePackFormatterBase* GeneratedMessagePackResolver::GetFormatter(
    const TypeKey& key) const {
  // The key is a type known only at run time, so the per-type caches are
  // reached through the same index table.
  const auto& lookup = GeneratedMessagePackResolverGetFormatterHelper::closedTypeLookup();
  const auto found = lookup.find(key.Type());
  if (found == lookup.end()) return nullptr;
  switch (found->second) {
    case kLoginRequest:
      return FormatterCache<Contracts::Requests::LoginRequest>::Formatter();
    case kRegisterRequest:
      return FormatterCache<Contracts::Requests::RegisterRequest>::Formatter();
    case kVerifyHWIDRequest:
      return FormatterCache<Contracts::Requests::VerifyHWIDRequest>::Formatter();
    case kBanUserResponse:
      return FormatterCache<Contracts::Responses::BanUserResponse>::Formatter();
    case kLoginResponse:
      return FormatterCache<Contracts::Responses::LoginResponse>::Formatter();
    case kRegisterResponse:
      return FormatterCache<Contracts::Responses::RegisterResponse>::Formatter();
    case kResetPasswordResponse:
      return FormatterCache<Contracts::Responses::ResetPasswordResponse>::Formatter();
    case kUnbanUserResponse:
      return FormatterCache<Contracts::Responses::UnbanUserResponse>::Formatter();
    case kUpdateManifest:
      return FormatterCache<Contracts::Responses::UpdateManifest>::Formatter();
    case kVerifyHWIDResponse:
      return FormatterCache<Contracts::Responses::VerifyHWIDResponse>::Formatter();
    default:
      return nullptr;
  }
}

}  // namespace MessagePack

namespace Quillmarsh::Shared {

constinit const MessagePack::GeneratedResolverDeclaration ContractsGeneratedMessagePackResolver{
    &MessagePack::GeneratedMessagePackResolver::Instance, 3, 1};

}  // namespace Quillmarsh::Shared
