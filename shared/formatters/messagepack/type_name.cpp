#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/formatters/messagepack/message_pack_errors.h"

namespace MessagePack {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

void ThrowNotRegistered(const std::type_info& type, const IFormatterResolver* resolver) {
  throw NotRegisteredError(
      TypeName(type), resolver == nullptr ? std::string("(none)") : TypeName(typeid(*resolver)));
}

}  // namespace MessagePack
