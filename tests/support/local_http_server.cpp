#include "tests/support/local_http_server.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace Quillmarsh::Testing {

TlsIdentity MakeSelfSignedIdentity(const std::filesystem::path& folder,
                                   const std::string& commonName) {
  TlsIdentity identity{folder / "server.crt", folder / "server.key"};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + commonName + "' -keyout '" +
      identity.PrivateKeyFile.string() + "' -out '" + identity.CertificateFile.string() +
      "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("openssl could not make a certificate");
  }
  return identity;
}

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& setup,
                                 const std::optional<TlsIdentity>& tls)
    : tls_(tls.has_value()) {
  if (tls) {
    auto server = std::make_unique<httplib::SSLServer>(tls->CertificateFile.c_str(),
                                                       tls->PrivateKeyFile.c_str());
    if (!server->is_valid()) {
      throw std::runtime_error("cannot load the TLS identity of a local HTTPS server");
    }
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Stopping waits for idle kept-alive connections; keep that wait short.
  server_->set_keep_alive_timeout(1);
  setup(*server_);
  // The socket listens from here on, so requests queue until the thread runs.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) {
    throw std::runtime_error("cannot bind a local HTTP server");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be lost and leave the destructor
  // waiting for ever, as after a test that ends at once.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) {
    server_->stop();
    thread_.join();
    throw std::runtime_error("a local HTTP server did not start");
  }
}

LocalHttpServer::~LocalHttpServer() {
  server_->stop();
  thread_.join();
}

std::string LocalHttpServer::BaseUrl() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

}  // namespace Quillmarsh::Testing
