/*
 * Creates a folder with a random 16-hex-digit name under the temporary folder, tries up to 100
 * names before throwing, and removes the folder with its content at the end, ignoring errors.
 */
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

namespace Quillmarsh::Testing {

TempDir::TempDir() {
  // A random name that nobody holds yet; create_directory tells whether
  // another process took it first.
  static std::mt19937_64 random{std::random_device{}()};
  // Every TempDir shares the generator, so the mutex serialises its use across threads.
  static std::mutex lock;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t value;
    {
      const std::lock_guard<std::mutex> guard(lock);
      value = random();
    }
    char name[32];
    std::snprintf(name, sizeof name, "quill-test-%016llx", static_cast<unsigned long long>(value));
    if (std::filesystem::create_directory(base / name)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace Quillmarsh::Testing
