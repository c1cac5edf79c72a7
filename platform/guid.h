#pragma once

#include <string>

namespace Quillmarsh::Platform {

/// A new random (version 4) identifier in its 36-character lower-case form.
std::string NewGuid();

}  // namespace Quillmarsh::Platform
