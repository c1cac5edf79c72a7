#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include "platform/http_client.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {

/// Gives Program a client with a short stall limit for as long as it lives,
/// so a body that never comes fails a test instead of hanging it.
class HttpClientOverride {
 public:
  explicit HttpClientOverride(std::chrono::milliseconds stallTimeout) {
    Platform::HttpClientSettings settings;
    settings.StallTimeout = stallTimeout;
    saved_ = std::exchange(Program::HttpClient, Platform::MakeHttpClient(settings));
  }
  ~HttpClientOverride() { Program::HttpClient = std::move(saved_); }
  HttpClientOverride(const HttpClientOverride&) = delete;
  HttpClientOverride& operator=(const HttpClientOverride&) = delete;

 private:
  std::unique_ptr<Platform::HttpClient> saved_;
};

}  // namespace Quillmarsh::Testing
