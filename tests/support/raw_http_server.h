#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Quillmarsh::Testing {

/// One accepted connection of a RawHttpServer, with its request head read.
class RawHttpConnection {
 public:
  RawHttpConnection(int socket, int stopFd, std::string request)
      : socket_(socket), stopFd_(stopFd), request_(std::move(request)) {}

  /// The request line and headers, up to and including the blank line.
  const std::string& Request() const { return request_; }
  /// Sends bytes as they are; a peer that has gone is ignored.
  void Send(std::string_view bytes);
  /// Blocks until the peer closes the connection or the server stops.
  void WaitForClose();
  /// Makes the closing of the connection a reset (RST) instead of an orderly
  /// end, as a crashed host or a dropped route would.
  void ResetOnClose();

 private:
  int socket_;
  int stopFd_;
  std::string request_;
};

/// The request target of a request head: "/a?b" of "GET /a?b HTTP/1.1".
std::string TargetOf(const std::string& request);

/// Which row of a table of cases a connection asks for, for servers whose
/// requests go to "/INDEX".
std::size_t CaseOf(const RawHttpConnection& connection);

/// A TCP server on 127.0.0.1 at a free port for hand-written HTTP answers:
/// odd status lines, bodies cut short, stalls. Each connection gets its own
/// thread and is closed when the handler returns.
class RawHttpServer {
 public:
  using Handler = std::function<void(RawHttpConnection&)>;

  explicit RawHttpServer(Handler handler);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  /// "http://127.0.0.1:PORT", without a trailing slash.
  std::string BaseUrl() const;
  int Port() const { return port_; }
  /// The request heads received so far, in order of arrival.
  std::vector<std::string> Requests() const;

 private:
  void AcceptLoop();
  void Serve(int socket);

  Handler handler_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace Quillmarsh::Testing
