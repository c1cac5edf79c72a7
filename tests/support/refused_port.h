#pragma once

#include <string>

namespace Quillmarsh::Testing {

/// A port on 127.0.0.1 that refuses every connection for as long as this
/// object lives: it is bound, so nothing else can take it, but never listens.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int Port() const { return port_; }
  /// "http://127.0.0.1:PORT".
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace Quillmarsh::Testing
