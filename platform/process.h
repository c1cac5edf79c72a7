#pragma once

#include <filesystem>

namespace Quillmarsh::Platform {

/// Starts program directly (no shell, no arguments, inherited streams and
/// environment) in workingDirectory and does not wait for it. Throws
/// std::system_error when the system refuses the start.
void StartProcess(const std::filesystem::path& program,
                  const std::filesystem::path& workingDirectory);

}  // namespace Quillmarsh::Platform
