/*
 * Builds the FormatterMismatchError, naming the requested type, the type the formatter serves and
 * the resolver's dynamic class.
 */
#include "shared/formatters/messagepack/formatter_resolver.h"

#include "shared/formatters/messagepack/message_pack_errors.h"

namespace MessagePack {

void ThrowFormatterMismatch(const std::type_info& type, const IMessagePackFormatterBase& formatter,
                            const IFormatterResolver* resolver) {
  throw FormatterMismatchError(TypeName(type), TypeName(formatter.FormattedType()),
                               TypeName(typeid(*resolver)));
}

}  // namespace MessagePack
