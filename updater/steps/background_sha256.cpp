#include "updater/steps/background_sha256.h"

#include <algorithm>
#include <cstring>

namespace Quillmarsh::Updater {

BackgroundSha256::BackgroundSha256() : ring_(kRingSize), thread_([this] { Hash(); }) {}

BackgroundSha256::~BackgroundSha256() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundSha256::Update(std::span<const std::byte> data) {
  while (!data.empty()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || tail_ - head_ < ring_.size(); });
    RethrowFailure();
    // The free space up to the ring's end: the hashing thread never reads it.
    const std::size_t at = tail_ % ring_.size();
    const std::size_t room = std::min(ring_.size() - (tail_ - head_), ring_.size() - at);
    const std::size_t count = std::min(room, data.size());
    lock.unlock();
    std::memcpy(ring_.data() + at, data.data(), count);
    lock.lock();
    tail_ += count;
    // The hashing thread sleeps until a batch has gathered: waking it for
    // every small chunk would cost a wake-up per chunk of the download.
    const bool batchReady = tail_ - head_ >= kBatchSize;
    lock.unlock();
    if (batchReady) changed_.notify_all();
    data = data.subspan(count);
  }
}

std::array<std::uint8_t, 32> BackgroundSha256::Final() {
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || head_ == tail_; });
    RethrowFailure();
  }
  return digest_.Final();
}

void BackgroundSha256::Hash() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closed_ || tail_ - head_ >= kBatchSize; });
    if (head_ == tail_) return;  // closed and drained
    const std::size_t at = head_ % ring_.size();
    const std::size_t count = std::min(tail_ - head_, ring_.size() - at);
    lock.unlock();
    try {
      digest_.Update(std::span(ring_.data() + at, count));
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      lock.unlock();
      changed_.notify_all();
      return;
    }
    lock.lock();
    head_ += count;
    changed_.notify_all();
  }
}

void BackgroundSha256::RethrowFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace Quillmarsh::Updater
