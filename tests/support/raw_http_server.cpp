/*
 * Serves hand-written HTTP answers over loopback. An acceptor thread waits on the listening socket
 * and starts one thread per connection; that thread reads the request head, records it under the
 * mutex and hands a RawHttpConnection to the handler. The destructor writes one byte to a pipe,
 * and nothing ever reads it, so its read end stays readable and every wait in every thread ends.
 */
#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Quillmarsh::Testing {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

/// Waits until fd is readable; false when the stop pipe fired first.
bool WaitReadable(int fd, int stopFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  // An interrupted poll is retried, and any other poll error counts as a stop; when both
  // descriptors are ready, the stop wins.
  while (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (fds[1].revents & POLLIN) == 0;
}

}  // namespace

void RawHttpConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process; after a partial
    // send the loop goes on with the rest.
    const ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RawHttpConnection::WaitForClose() {
  char buffer[4096];
  while (WaitReadable(socket_, stopFd_)) {
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

void RawHttpConnection::ResetOnClose() {
  // A zero linger time makes close() drop unsent data and send a reset.
  const linger abort{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  if (pipe(stopPipe_) != 0) Fail("cannot create a pipe");
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("cannot create a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (listen(listener_, 64) != 0) Fail("listen");
  socklen_t length = sizeof address;
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("getsockname");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
  const char stop = 's';
  (void)!write(stopPipe_[1], &stop, 1);
  // The acceptor is joined first because it is the only thread that adds to connections_, and that
  // vector is not locked.
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  close(listener_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

std::string RawHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TargetOf(const std::string& request) {
  // For "GET /a?b HTTP/1.1", start is 4 and the next space is at 8, so the substring of length 4
  // is "/a?b".
  const auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

std::size_t CaseOf(const RawHttpConnection& connection) {
  // A target of "/3" drops its slash to "3" and parses to case 3.
  return std::stoul(TargetOf(connection.Request()).substr(1));
}

std::vector<std::string> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpServer::AcceptLoop() {
  while (WaitReadable(listener_, stopPipe_[0])) {
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    connections_.emplace_back([this, socket] { Serve(socket); });
  }
}

void RawHttpServer::Serve(int socket) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!WaitReadable(socket, stopPipe_[0])) break;
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // A connection that closed or was stopped before a blank line arrived is closed without being
  // recorded or handled.
  if (request.find("\r\n\r\n") != std::string::npos) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    RawHttpConnection connection(socket, stopPipe_[0], request);
    handler_(connection);
  }
  close(socket);
}

}  // namespace Quillmarsh::Testing
