#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

// The updater keeps file names as UTF-8 text. A std::filesystem::path made
// from a plain std::string takes the system's narrow encoding, which on
// Windows is the ANSI code page, not UTF-8; these two go through char8_t,
// which means UTF-8 on every system. On POSIX both are byte copies.

/// The path that UTF-8 text names.
std::filesystem::path PathFromUtf8(std::string_view text);
/// The path's name as UTF-8 text.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace Quillmarsh::Platform
