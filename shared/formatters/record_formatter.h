#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_serializer_options.h"
#include "shared/formatters/messagepack/message_pack_writer.h"
#include "shared/records/date_time.h"

namespace MessagePack::Detail {

// One element of a record's array, chosen by the property's type. Texts and
// date-times go through the formatters of the options' resolver, looked up
// anew just before each element; integers and booleans are written here.

inline void WriteElement(MessagePackWriter& writer, const std::optional<std::string>& value,
                         const IFormatterResolver* resolver,
                         const MessagePackSerializerOptions& options) {
  GetFormatterWithVerify<std::string>(resolver).Serialize(writer, value, options);
}
inline void WriteElement(MessagePackWriter& writer, std::int32_t value, const IFormatterResolver*,
                         const MessagePackSerializerOptions&) {
  writer.WriteInt32(value);
}
inline void WriteElement(MessagePackWriter& writer, bool value, const IFormatterResolver*,
                         const MessagePackSerializerOptions&) {
  writer.WriteBoolean(value);
}
inline void WriteElement(MessagePackWriter& writer, const Quillmarsh::Shared::DateTime& value,
                         const IFormatterResolver* resolver,
                         const MessagePackSerializerOptions& options) {
  GetFormatterWithVerify<Quillmarsh::Shared::DateTime>(resolver).Serialize(writer, value, options);
}

inline void ReadElement(MessagePackReader& reader, std::optional<std::string>& value,
                        const IFormatterResolver* resolver,
                        const MessagePackSerializerOptions& options) {
  value = GetFormatterWithVerify<std::string>(resolver).Deserialize(reader, options);
}
inline void ReadElement(MessagePackReader& reader, std::int32_t& value, const IFormatterResolver*,
                        const MessagePackSerializerOptions&) {
  value = reader.ReadInt32();
}
inline void ReadElement(MessagePackReader& reader, bool& value, const IFormatterResolver*,
                        const MessagePackSerializerOptions&) {
  value = reader.ReadBoolean();
}
inline void ReadElement(MessagePackReader& reader, Quillmarsh::Shared::DateTime& value,
                        const IFormatterResolver* resolver,
                        const MessagePackSerializerOptions& options) {
  value =
      GetFormatterWithVerify<Quillmarsh::Shared::DateTime>(resolver).Deserialize(reader, options);
}

/// The integer-key array form of a record: element k is the k-th member of
/// Members. Written always with exactly one element per member; read from any
/// element count, missing elements keeping the record's defaults and extra
/// ones skipped.
template <class Record, auto... Members>
class RecordFormatter : public IMessagePackFormatter<Record> {
 public:
  void Serialize(MessagePackWriter& writer, const std::optional<Record>& value,
                 const MessagePackSerializerOptions& options) const final {
    if (!value) {
      writer.WriteNil();
      return;
    }
    const IFormatterResolver* resolver = options.Resolver;
    writer.WriteArrayHeader(sizeof...(Members));
    (WriteElement(writer, (*value).*Members, resolver, options), ...);
  }

  std::optional<Record> Deserialize(MessagePackReader& reader,
                                    const MessagePackSerializerOptions& options) const final {
    if (reader.TryReadNil()) return std::nullopt;  // also refuses an empty input
    options.Security.DepthStep(reader);
    const IFormatterResolver* resolver = options.Resolver;
    const std::uint32_t count = reader.ReadArrayHeader();
    Record record;
    std::uint32_t index = 0;
    ((index < count ? (ReadElement(reader, record.*Members, resolver, options), ++index) : index),
     ...);
    for (; index < count; ++index) reader.Skip();
    --reader.Depth;
    return record;
  }
};

}  // namespace MessagePack::Detail
