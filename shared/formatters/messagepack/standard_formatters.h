#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/messagepack/message_pack_formatter.h"
#include "shared/records/date_time.h"

namespace MessagePack::Formatters {

/// Text: nil for an absent text, else a str of its bytes with the shortest
/// header. Reads nil or any str form; refuses every other code.
class StringFormatter final : public IMessagePackFormatter<std::string> {
 public:
  void Serialize(MessagePackWriter& writer, const std::optional<std::string>& value,
                 const MessagePackSerializerOptions& options) const override;
  std::optional<std::string> Deserialize(
      MessagePackReader& reader, const MessagePackSerializerOptions& options) const override;
};

/// Date-time as the timestamp extension (type -1) in its 32-, 64- or 96-bit
/// form; a local time is converted to UTC first, an unspecified one is taken
/// as UTC. Reads any of the three forms back as a time of UTC kind.
class DateTimeFormatter final : public IMessagePackFormatter<Quillmarsh::Shared::DateTime> {
 public:
  void Serialize(MessagePackWriter& writer, const Quillmarsh::Shared::DateTime& value,
                 const MessagePackSerializerOptions& options) const override;
  Quillmarsh::Shared::DateTime Deserialize(
      MessagePackReader& reader, const MessagePackSerializerOptions& options) const override;
};

class Int32Formatter final : public IMessagePackFormatter<std::int32_t> {
 public:
  void Serialize(MessagePackWriter& writer, const std::int32_t& value,
                 const MessagePackSerializerOptions& options) const override;
  std::int32_t Deserialize(MessagePackReader& reader,
                           const MessagePackSerializerOptions& options) const override;
};

class BooleanFormatter final : public IMessagePackFormatter<bool> {
 public:
  void Serialize(MessagePackWriter& writer, const bool& value,
                 const MessagePackSerializerOptions& options) const override;
  bool Deserialize(MessagePackReader& reader,
                   const MessagePackSerializerOptions& options) const override;
};

}  // namespace MessagePack::Formatters
