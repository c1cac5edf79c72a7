/*
 * Writes each MessagePack value by handing it to a msgpack-cxx packer that appends into the
 * writer's own byte vector. A short-lived packer is made for every call, so nothing but the bytes
 * themselves lives between writes, and writes land in the order they are called.
 */
#include "shared/formatters/messagepack/message_pack_writer.h"

#include <limits>
#include <msgpack.hpp>

#include "shared/formatters/messagepack/message_pack_errors.h"

namespace MessagePack {
namespace {

// msgpack-cxx's packer already picks the shortest integer, str and ext forms;
// it only needs somewhere to put the bytes.
struct AppendBuffer {
  std::vector<std::uint8_t>& bytes;
  // This is the one member the packer needs from its buffer: it copies every chunk the packer
  // emits onto the end of the vector.
  void write(const char* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
  }
};

msgpack::packer<AppendBuffer> Packer(AppendBuffer& buffer) { return msgpack::packer(buffer); }

}  // namespace

void MessagePackWriter::WriteNil() {
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_nil();
}

void MessagePackWriter::WriteArrayHeader(std::uint32_t count) {
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_array(count);
}

void MessagePackWriter::WriteMapHeader(std::uint32_t count) {
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_map(count);
}

void MessagePackWriter::WriteInt32(std::int32_t value) {
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_int32(value);
}

void MessagePackWriter::WriteBoolean(bool value) {
  AppendBuffer buffer{bytes_};
  if (value) {
    Packer(buffer).pack_true();
  } else {
    Packer(buffer).pack_false();
  }
}

void MessagePackWriter::WriteString(std::string_view bytes) {
  // The length is checked before it is narrowed to 32 bits, so a longer text throws instead of
  // being written with a wrapped header.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw OverflowError("text of " + std::to_string(bytes.size()) +
                        " bytes is too long for a MessagePack str");
  }
  const auto length = static_cast<std::uint32_t>(bytes.size());
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_str(length).pack_str_body(bytes.data(), length);
}

void MessagePackWriter::WriteExtensionHeader(std::int8_t type_code, std::uint32_t length) {
  AppendBuffer buffer{bytes_};
  Packer(buffer).pack_ext(length, type_code);
}

// Appends the bytes as they are, with no header, such as the data that follows
// WriteExtensionHeader.
void MessagePackWriter::WriteRaw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace MessagePack
