/*
 * Turns type identities into readable names for error messages, and raises the error for a type
 * that has no formatter.
 */
#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/support/readable_type_name.h"

namespace MessagePack {

std::string TypeName(const std::type_info& type) {
  return Quillmarsh::Shared::ReadableTypeName(type);
}

void ThrowNotRegistered(const std::type_info& type, const IFormatterResolver* resolver) {
  // A null resolver is named (none), because typeid of a dereferenced null pointer throws;
  // otherwise the resolver's dynamic type is named.
  throw NotRegisteredError(
      TypeName(type), resolver == nullptr ? std::string("(none)") : TypeName(typeid(*resolver)));
}

}  // namespace MessagePack
