#pragma once

#include <filesystem>

namespace Quillmarsh::Platform {

/// Copies the content of source to destination, which is created (with the
/// source's permission bits) or else emptied and rewritten in place. The
/// copy happens inside the kernel where the file system can. Throws
/// std::system_error with the OS's message and the file concerned; a copy of
/// a file onto itself is refused before anything is changed.
void CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace Quillmarsh::Platform
