#pragma once

#include <filesystem>

namespace Quillmarsh::Platform {

/// Writes every file of the file system that holds folder through to its
/// disk and returns once they are there: one call covers a whole extracted
/// tree, however many files it holds. Errors are std::system_error with the
/// OS's message and the folder's path.
void FlushFileSystem(const std::filesystem::path& folder);

}  // namespace Quillmarsh::Platform
