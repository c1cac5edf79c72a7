/*
 * Reads and writes whole files in binary mode for tests, throwing std::runtime_error naming the
 * path when the stream fails.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quillmarsh::Testing {

void WriteFile(const std::filesystem::path& file, std::string_view content) {
  // A bare file name has no parent path, so no folder is made for it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace Quillmarsh::Testing
