#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/sha256.h"

namespace Quillmarsh::Updater {

/// A SHA-256 digest computed on a thread of its own, so that hashing a
/// download overlaps its network and disk work instead of adding to it. Bytes
/// wait in a ring of fixed size; Update blocks only while the ring is full.
/// Errors of the digest come out of Update or Final.
class BackgroundSha256 {
 public:
  static constexpr std::size_t kRingSize = 256 * 1024;
  /// What the hashing thread waits for before it takes bytes (all that is
  /// left, once closed).
  static constexpr std::size_t kBatchSize = 64 * 1024;

  BackgroundSha256();
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  void Update(std::span<const std::byte> data);
  /// Waits for every byte to be hashed; call once.
  std::array<std::uint8_t, 32> Final();

 private:
  void Hash() noexcept;
  void RethrowFailure();

  Platform::Sha256 digest_;
  std::vector<std::byte> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;  // total bytes hashed
  std::size_t tail_ = 0;  // total bytes queued
  bool closed_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace Quillmarsh::Updater
