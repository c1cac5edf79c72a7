#pragma once

#include <filesystem>

namespace Quillmarsh::Platform {

/// Extracts every entry of the archive into destination, overwriting files,
/// creating folders as entries need them. Throws with the library's or the
/// OS's message; an entry that would land outside destination is refused
/// before anything of it is written.
void ExtractZipToDirectory(const std::filesystem::path& archive,
                           const std::filesystem::path& destination);

}  // namespace Quillmarsh::Platform
