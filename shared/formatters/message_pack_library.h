#pragma once

#include "shared/formatters/messagepack/generated_resolver_declaration.h"

namespace Quillmarsh::Shared {

namespace Requests {
struct LoginRequest;
struct RegisterRequest;
struct VerifyHWIDRequest;
}  // namespace Requests

namespace Responses {
struct BanUserResponse;
struct LoginResponse;
struct RegisterResponse;
struct ResetPasswordResponse;
struct UnbanUserResponse;
struct UpdateManifest;
struct VerifyHWIDResponse;
}  // namespace Responses

/// The library's ten MessagePack records, in the order of the generated
/// resolver's index: the one place that lists them.
using MessagePackRecords =
    MessagePack::TypeList<Requests::LoginRequest, Requests::RegisterRequest,
                          Requests::VerifyHWIDRequest, Responses::BanUserResponse,
                          Responses::LoginResponse, Responses::RegisterResponse,
                          Responses::ResetPasswordResponse, Responses::UnbanUserResponse,
                          Responses::UpdateManifest, Responses::VerifyHWIDResponse>;

/// The contracts library's declaration of its generated MessagePack resolver,
/// MessagePack::GeneratedMessagePackResolver, under version 3.1 of the
/// generated-resolver contract. The standard resolver chain finds it for the
/// ten records without any registration call.
extern const MessagePack::GeneratedResolverDeclaration ContractsGeneratedMessagePackResolver;

/// Exactly the ten records: a type of another library that derives from one
/// of them, or is a template over one, belongs to that other library.
template <MessagePack::ListedIn<MessagePackRecords> T>
constexpr const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(const T*) {
  return ContractsGeneratedMessagePackResolver;
}

namespace Requests {
using Shared::MessagePackGeneratedResolver;
}  // namespace Requests

namespace Responses {
using Shared::MessagePackGeneratedResolver;
}  // namespace Responses

}  // namespace Quillmarsh::Shared
