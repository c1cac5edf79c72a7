#pragma once

#include <filesystem>

namespace Quillmarsh::Updater {

/// True when something other than a folder exists at path (following
/// symbolic links). Never throws: a path that cannot be examined counts as
/// no file, and whatever the caller then does with it reports the reason.
bool FileExists(const std::filesystem::path& path);

}  // namespace Quillmarsh::Updater
