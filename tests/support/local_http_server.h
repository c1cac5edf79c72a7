#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace Quillmarsh::Testing {

/// An HTTP server on 127.0.0.1 at a free port, serving from its own thread
/// for as long as the object lives. Handlers are registered by the setup
/// function before the first request can arrive.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& setup);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  /// "http://127.0.0.1:PORT", without a trailing slash.
  std::string BaseUrl() const;
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace Quillmarsh::Testing
