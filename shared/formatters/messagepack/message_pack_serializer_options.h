#pragma once

namespace MessagePack {

class IFormatterResolver;
class MessagePackReader;

/// Limits that protect a reader from hostile input.
struct MessagePackSecurity {
  static constexpr int StandardMaximumObjectGraphDepth = 500;

  int MaximumObjectGraphDepth = StandardMaximumObjectGraphDepth;

  /// Enters one nesting level: DepthError when the reader's depth count is
  /// already at or above the maximum, else one more on the count.
  void DepthStep(MessagePackReader& reader) const;
};

/// What a formatter is called with: the resolver that hands out the
/// formatters of nested values, and the security settings.
struct MessagePackSerializerOptions {
  const IFormatterResolver* Resolver = nullptr;
  MessagePackSecurity Security;

  /// The standard resolver chain and the standard security settings.
  static MessagePackSerializerOptions Standard();
};

}  // namespace MessagePack
