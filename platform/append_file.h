#pragma once

#include <filesystem>
#include <string_view>

namespace Quillmarsh::Platform {

/// Appends text at the end of the file, creating the file when missing, and
/// closes it again. The text goes out in one append, so texts that other
/// processes append to the same file at the same time stay whole. Throws
/// std::system_error with the OS's message and the file's path.
void AppendToFile(const std::filesystem::path& path, std::string_view text);

}  // namespace Quillmarsh::Platform
