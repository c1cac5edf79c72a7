/*
 * Implements the depth guard that formatters of nested values call, and builds the standard
 * options from the standard resolver and the default security limits.
 */
#include "shared/formatters/messagepack/message_pack_serializer_options.h"

#include "shared/formatters/messagepack/message_pack_errors.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/standard_resolver.h"

namespace MessagePack {

void MessagePackSecurity::DepthStep(MessagePackReader& reader) const {
  // With the default 500, depth 499 steps to 500 and depth 500 throws; each caller must lower
  // Depth again on leaving.
  if (reader.Depth >= MaximumObjectGraphDepth) throw DepthError(MaximumObjectGraphDepth);
  ++reader.Depth;
}

MessagePackSerializerOptions MessagePackSerializerOptions::Standard() {
  return MessagePackSerializerOptions{StandardResolver::Instance, MessagePackSecurity{}};
}

}  // namespace MessagePack
