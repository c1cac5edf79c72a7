/*
 * Converts between UTF-8 text and std::filesystem::path by viewing the same bytes as char8_t.
 */
#include "platform/utf8_path.h"

namespace Quillmarsh::Platform {

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  // u8string gives UTF-8 whatever the path's native encoding is.
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace Quillmarsh::Platform
