#include "shared/support/readable_type_name.h"

// The Itanium C++ ABI (GCC and Clang, MinGW-w64 included) stores mangled
// names and offers the demangler; MSVC's names are readable already.
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace Quillmarsh::Shared {

std::string ReadableTypeName(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && readable) return std::string(readable.get());
#endif
  return std::string(type.name());
}

}  // namespace Quillmarsh::Shared
