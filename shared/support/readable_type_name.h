#pragma once

#include <string>
#include <typeinfo>

namespace Quillmarsh::Shared {

/// The type's name as its source spells it (std::runtime_error), where the
/// compiler's ABI can tell; else the compiler's own name for it.
std::string ReadableTypeName(const std::type_info& type);

}  // namespace Quillmarsh::Shared
