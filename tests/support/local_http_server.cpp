#include "tests/support/local_http_server.h"

#include <stdexcept>

namespace Quillmarsh::Testing {

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& setup) {
  setup(server_);
  // The socket listens from here on, so requests queue until the thread runs.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ < 0) {
    throw std::runtime_error("cannot bind a local HTTP server");
  }
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LocalHttpServer::~LocalHttpServer() {
  server_.stop();
  thread_.join();
}

std::string LocalHttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace Quillmarsh::Testing
