#pragma once

#include <filesystem>

namespace Quillmarsh::Platform {

/// The full path of the running executable as the OS knows it, whatever the
/// working folder. Throws std::filesystem::filesystem_error when the OS
/// cannot tell.
std::filesystem::path ExecutablePath();

}  // namespace Quillmarsh::Platform
