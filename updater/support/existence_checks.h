#pragma once

#include <filesystem>

namespace Quillmarsh::Updater {

// Existence tests that never throw: a path that cannot be examined (access
// denied, a symbolic-link loop, a name too long) counts as missing, and
// whatever the caller then does with it reports the reason.

/// True when something other than a folder exists at path (following
/// symbolic links).
bool ExistsAsFile(const std::filesystem::path& path);

/// True when a folder exists at path (following symbolic links).
bool ExistsAsFolder(const std::filesystem::path& path);

}  // namespace Quillmarsh::Updater
