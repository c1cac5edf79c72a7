#include "updater/support/existence_checks.h"

#include <system_error>

namespace Quillmarsh::Updater {

bool ExistsAsFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool ExistsAsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_directory(status);
}

}  // namespace Quillmarsh::Updater
