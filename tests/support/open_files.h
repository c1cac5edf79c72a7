#pragma once

#include <filesystem>

namespace Quillmarsh::Testing {

/// True while this process holds a descriptor on path (a file or a folder).
bool IsOpenInThisProcess(const std::filesystem::path& path);

}  // namespace Quillmarsh::Testing
