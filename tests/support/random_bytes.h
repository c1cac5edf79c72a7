#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace Quillmarsh::Testing {

/// size bytes that do not compress, the same for the same seed on every run
/// and every platform.
inline std::string RandomBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

}  // namespace Quillmarsh::Testing
