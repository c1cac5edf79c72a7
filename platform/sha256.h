/*
 * Declares an incremental SHA-256 digest whose Impl is defined by the BCrypt or the OpenSSL
 * backend; it is not copyable, and Final gives 32 bytes.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Quillmarsh::Platform {

/// An incremental SHA-256 digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const std::byte> data);
  std::array<std::uint8_t, 32> Final();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Quillmarsh::Platform
