#pragma once

#include "shared/formatters/messagepack/generated_resolver_declaration.h"

namespace Quillmarsh::Shared {

/// The contracts library's declaration of its generated MessagePack resolver,
/// MessagePack::GeneratedMessagePackResolver, under version 3.1 of the
/// generated-resolver contract. The standard resolver chain finds it for the
/// types of the namespaces below without any registration call.
extern const MessagePack::GeneratedResolverDeclaration ContractsGeneratedMessagePackResolver;

namespace Requests {
inline const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(const void*) {
  return ContractsGeneratedMessagePackResolver;
}
}  // namespace Requests

namespace Responses {
inline const MessagePack::GeneratedResolverDeclaration& MessagePackGeneratedResolver(const void*) {
  return ContractsGeneratedMessagePackResolver;
}
}  // namespace Responses

}  // namespace Quillmarsh::Shared
