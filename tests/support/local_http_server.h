#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace Quillmarsh::Testing {

/// A certificate and its private key, as PEM files.
struct TlsIdentity {
  std::filesystem::path CertificateFile;
  std::filesystem::path PrivateKeyFile;
};

/// A fresh self-signed identity for commonName, written into folder by the
/// openssl tool.
TlsIdentity MakeSelfSignedIdentity(const std::filesystem::path& folder,
                                   const std::string& commonName);

/// An HTTP server on 127.0.0.1 at a free port, serving from its own thread
/// for as long as the object lives; HTTPS when given a TLS identity.
/// Handlers are registered by the setup function before the first request
/// can arrive.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& setup,
                           const std::optional<TlsIdentity>& tls = std::nullopt);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  /// "http://127.0.0.1:PORT" (or https), without a trailing slash.
  std::string BaseUrl() const;
  int Port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace Quillmarsh::Testing
