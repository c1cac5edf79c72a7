#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Testing {

/// Writes text to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view content);
/// The whole content of a file.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace Quillmarsh::Testing
