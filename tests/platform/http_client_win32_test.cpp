// The WinHTTP client against hand-written answers of a Winsock server on
// 127.0.0.1: the same policy as the curl client, in WinHTTP's words.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock, which must come before windows.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"

namespace Quillmarsh::Platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Windows' ntdll has no wine_get_version export, so finding one tells the tests they run under
// Wine.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// One accepted connection: the request head, and what to answer.
class Connection {
 public:
  // A Connection lives for one request: ServeRequests builds a new one for each request head on
  // the same socket, so keepOpen_ starts true every time.
  Connection(SOCKET socket, std::string request, int peerPort)
      : socket_(socket), request_(std::move(request)), peerPort_(peerPort) {}

  const std::string& Request() const { return request_; }
  /// The path of the request line.
  std::string Path() const {
    // The path is the text between the first and second spaces of the request line; for GET /3
    // HTTP/1.1 it is /3.
    const auto start = request_.find(' ') + 1;
    return request_.substr(start, request_.find(' ', start) - start);
  }
  int PeerPort() const { return peerPort_; }
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // send may write fewer bytes than asked, so the loop moves past what was written; an error
      // or a closed socket ends it and the rest is not sent.
      const int n = send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  /// Blocks until the peer closes the connection or the server stops.
  void WaitForClose() {
    char byte;
    // Whatever the peer sends is read and dropped; recv returns 0 or an error once the peer closes
    // or the destructor shuts the socket down.
    while (recv(socket_, &byte, 1, 0) > 0) {
    }
  }
  /// Closes the connection once the handler returns, instead of serving
  /// the next request on it: the end of an answer without framing.
  void CloseAfterwards() { keepOpen_ = false; }
  bool KeptOpen() const { return keepOpen_; }

 private:
  SOCKET socket_;
  std::string request_;
  int peerPort_;
  bool keepOpen_ = true;
};

/// A TCP server on 127.0.0.1 at a free port; each connection has a thread and
/// serves one request after another, as a keep-alive server does, until the
/// peer or the handler closes it.
class RawServer {
 public:
  using Handler = std::function<void(Connection&)>;

  // WSAStartup pairs with the WSACleanup in the destructor; Winsock counts the calls, so several
  // servers can exist at once, as in the charset test.
  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is left 0, so the system picks a free port, read back with getsockname below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, once listener_ and port_ are set, since AcceptLoop reads listener_
    // at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  // Closing the listener makes the blocked accept fail so AcceptLoop returns and can be joined;
  // only then is open_ final, and shutting each socket down makes its blocked recv return so every
  // connection thread can end before its join.
  ~RawServer() {
    closesocket(listener_);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      // Serve takes its socket out of open_ under the same mutex before closing it, so each socket
      // is closed once, here or there.
      for (SOCKET s : open_) {
        shutdown(s, SD_BOTH);
        closesocket(s);
      }
      open_.clear();
    }
    // With the acceptor joined nothing adds to connections_, so it is read here without the lock,
    // which the finishing Serve calls still need.
    for (auto& t : connections_) t.join();
    WSACleanup();
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, since connection threads append while a test reads.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void AcceptLoop() {
    for (;;) {
      sockaddr_in peer{};
      int length = sizeof peer;
      SOCKET s = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
      if (s == INVALID_SOCKET) return;
      // The lock guards open_ and connections_ against Serve and the destructor working on them
      // from other threads.
      std::lock_guard lock(mutex_);
      open_.push_back(s);
      connections_.emplace_back([this, s, port = ntohs(peer.sin_port)] { Serve(s, port); });
    }
  }

  // On Windows SO_RCVTIMEO takes a DWORD of milliseconds, and 0 means wait without limit.
  static void SetReceiveTimeout(SOCKET s, DWORD milliseconds) {
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds),
               sizeof milliseconds);
  }

  // Serve closes the socket only if it is still in open_; if the destructor removed it first, the
  // destructor has closed it.
  void Serve(SOCKET s, int peerPort) {
    ServeRequests(s, peerPort);
    std::lock_guard lock(mutex_);
    if (const auto it = std::find(open_.begin(), open_.end(), s); it != open_.end()) {
      open_.erase(it);
      shutdown(s, SD_BOTH);
      closesocket(s);
    }
  }

  void ServeRequests(SOCKET s, int peerPort) {
    std::string buffer;
    for (bool more = true; more;) {
      // A peer that sends no request head (a TLS hello) is given up on.
      SetReceiveTimeout(s, 1000);
      std::size_t end;
      // Bytes past the blank line stay in buffer and begin the next request.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        char chunk[4096];
        const int n = recv(s, chunk, sizeof chunk, 0);
        // A closed connection, an error or the receive timeout ends serving this socket.
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      SetReceiveTimeout(s, 0);
      // end + 4 takes in the four bytes of the blank line, so the head handed on ends with
      // \r\n\r\n.
      Connection connection(s, buffer.substr(0, end + 4), peerPort);
      buffer.erase(0, end + 4);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(connection.Request());
      }
      handler_(connection);
      // A handler that called CloseAfterwards ends the loop, and Serve then closes the socket,
      // which is what ends an answer without framing.
      more = connection.KeptOpen();
    }
  }

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<SOCKET> open_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

std::string ReadAll(HttpResponse& response, std::size_t bufferSize = 8192,
                    std::size_t* largestChunk = nullptr) {
  std::vector<std::byte> buffer(bufferSize);
  std::string body;
  while (const std::size_t n = response.Read(buffer)) {
    EXPECT_LE(n, bufferSize);
    if (largestChunk != nullptr) *largestChunk = std::max(*largestChunk, n);
    body.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return body;
}

template <typename Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const HttpError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no HttpError";
  return {};
}

// Builds a complete 200 answer whose Content-Length comes from the body; each line of extraHeaders
// must end with \r\n itself. Ok("x") gives HTTP/1.1 200 OK, Content-Length: 1, a blank line and x.
std::string Ok(std::string_view body, std::string_view extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extraHeaders) + "\r\n" + std::string(body);
}

// Every code gets the reason Moved and an empty body with Content-Length 0, so the connection can
// carry the next request.
std::string Redirect(int code, std::string_view location) {
  return "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + std::string(location) +
         "\r\nContent-Length: 0\r\n\r\n";
}

TEST(HttpClientWin32Test, StatusTestMessages) {
  struct Case {
    std::string statusLine;
    int code;
    std::string reason;
    std::string message;  // empty: a success
  };
  // Wine refuses a status line that ends right after the code ("HTTP/1.1
  // 404"), so the table has none.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK", 200, "OK", ""},
      {"HTTP/1.1 204 No Content", 204, "No Content", ""},
      {"HTTP/1.1 299 Fine", 299, "Fine", ""},
      {"HTTP/1.1 404 Not Found", 404, "Not Found",
       "Response status code does not indicate success: 404 (Not Found)."},
      {"HTTP/1.1 404 Gone Fishing", 404, "Gone Fishing",
       "Response status code does not indicate success: 404 (Gone Fishing)."},
      {"HTTP/1.1 404 ", 404, "Not Found",
       "Response status code does not indicate success: 404 (Not Found)."},
      {"HTTP/1.1 503   ", 503, "Service Unavailable",
       "Response status code does not indicate success: 503 (Service Unavailable)."},
      {"HTTP/1.1 599 ", 599, "", "Response status code does not indicate success: 599."},
      {"HTTP/1.1 302 Found", 302, "Found",
       "Response status code does not indicate success: 302 (Found)."},
  };
  RawServer server([&](Connection& connection) {
    // A path of /3 selects row 3, so each row's request number in the loop below must match its
    // index.
    const auto& c = cases.at(std::stoul(connection.Path().substr(1)));
    connection.Send(c.statusLine + "\r\nContent-Length: 4\r\n\r\nbody");
  });
  auto client = MakeHttpClient();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.statusLine);
    auto response = client->Get(server.BaseUrl() + "/" + std::to_string(i));
    EXPECT_EQ(response->StatusCode(), c.code);
    EXPECT_EQ(response->ReasonPhrase(), c.reason);
    if (c.message.empty()) {
      EXPECT_NO_THROW(response->EnsureSuccessStatusCode());
    } else {
      EXPECT_EQ(ErrorOf([&] { response->EnsureSuccessStatusCode(); }), c.message);
    }
  }
}

TEST(HttpClientWin32Test, StreamsBodyInChunksOfAtMostTheBuffer) {
  // A fixed seed gives the same pseudo-random body on every run, with bytes of every value, so a
  // lost or reordered byte shows.
  std::mt19937 generator(42);
  std::string body(3 * 1024 * 1024 + 17, '\0');
  for (char& c : body) c = static_cast<char>(generator());
  RawServer server([&](Connection& connection) {
    const std::string path = connection.Path();
    if (path == "/fixed") {
      connection.Send(Ok(body));
    } else if (path == "/chunked") {
      connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      // Pieces of 100000 bytes, the last 45745, each go out after their size in hex; 100000
      // becomes 186a0.
      for (std::size_t at = 0; at < body.size(); at += 100000) {
        const std::string piece = body.substr(at, 100000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        connection.Send(size + piece + "\r\n");
      }
      // A zero-size chunk and the blank line after it end the stream.
      connection.Send("0\r\n\r\n");
    } else {
      connection.Send(Ok(""));
    }
  });
  auto client = MakeHttpClient();

  auto fixed = client->Get(server.BaseUrl() + "/fixed");
  EXPECT_EQ(fixed->ContentLength(), static_cast<std::int64_t>(body.size()));
  std::size_t largest = 0;
  EXPECT_EQ(ReadAll(*fixed, 8192, &largest), body);
  EXPECT_EQ(largest, 8192u);
  EXPECT_EQ(fixed->Read(std::span<std::byte>()), 0u);

  auto chunked = client->Get(server.BaseUrl() + "/chunked");
  EXPECT_EQ(chunked->ContentLength(), std::nullopt);
  EXPECT_EQ(ReadAll(*chunked, 1000), body);

  auto empty = client->Get(server.BaseUrl() + "/empty");
  EXPECT_EQ(empty->ContentLength(), 0);
  EXPECT_EQ(ReadAll(*empty), "");
}

TEST(HttpClientWin32Test, ReusesTheConnectionAndSendsNoHeadersOfItsOwn) {
  std::vector<int> ports;
  RawServer server([&](Connection& connection) {
    ports.push_back(connection.PeerPort());
    connection.Send(Ok("x"));
  });
  auto client = MakeHttpClient();
  for (int i = 0; i < 3; ++i) {
    // #part is a fragment and must never be sent: the logged request line ends at ?t=1.
    EXPECT_EQ(client->Get(server.BaseUrl() + "/manifest.json?t=1#part")->ReadAsString(), "x");
  }
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[1], ports[2]);
  // Only the first request is checked for headers; this version also checks that no cookie is
  // sent.
  const std::string request = server.Requests().at(0);
  EXPECT_THAT(request, StartsWith("GET /manifest.json?t=1 HTTP/1.1\r\n"));
  EXPECT_THAT(request, Not(HasSubstr("User-Agent")));
  EXPECT_THAT(request, Not(HasSubstr("Accept-Encoding")));
  EXPECT_THAT(request, Not(HasSubstr("Range")));
  EXPECT_THAT(request, Not(HasSubstr("Cookie")));
}

TEST(HttpClientWin32Test, ResponseOutlivesItsClient) {
  RawServer server([](Connection& connection) { connection.Send(Ok(std::string(100000, 'z'))); });
  auto client = MakeHttpClient();
  auto response = client->Get(server.BaseUrl() + "/");
  client.reset();
  EXPECT_EQ(response->ReadAsString(), std::string(100000, 'z'));
}

TEST(HttpClientWin32Test, BodyShortOfContentLengthIsAReadError) {
  RawServer server([](Connection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    // Closing after the short answer makes the body end early rather than stall.
    connection.CloseAfterwards();
  });
  auto client = MakeHttpClient();
  auto response = client->Get(server.BaseUrl() + "/");
  std::vector<std::byte> buffer(8192);
  std::string received;
  const std::string message = ErrorOf([&] {
    while (const std::size_t n = response->Read(buffer)) {
      received.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
  });
  EXPECT_EQ(received, "0123456789");
  EXPECT_EQ(message,
            "The connection closed before the end of the response body: 90 of 100 bytes missing.");
  // A failed body stays failed.
  EXPECT_EQ(ErrorOf([&] { response->Read(buffer); }), message);
  // A fresh Get on the same server fails alike, since every answer there is short in the same way.
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/")->ReadAsString(); }), message);
}

TEST(HttpClientWin32Test, BrokenChunkedBodyIsAReadError) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's WinHTTP ends a broken chunked body as if it were complete; "
                    "Windows reports it";
  }
  const std::vector<std::string> answers = {
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n10\r\nabc",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\nzz\r\n",
  };
  RawServer server([&](Connection& connection) {
    // The digit after the slash picks the answer: /1 gives index 1.
    connection.Send(answers.at(static_cast<std::size_t>(connection.Path()[1] - '0')));
    connection.CloseAfterwards();
  });
  auto client = MakeHttpClient();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    auto response = client->Get(server.BaseUrl() + "/" + std::to_string(i));
    // Only the presence of an error is checked, not its wording.
    EXPECT_FALSE(ErrorOf([&] { ReadAll(*response); }).empty());
  }
}

TEST(HttpClientWin32Test, StalledBodyFailsAfterStallTimeout) {
  RawServer server([](Connection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    connection.WaitForClose();
  });
  auto client = MakeHttpClient({.StallTimeout = 200ms});
  auto response = client->Get(server.BaseUrl() + "/");
  std::vector<std::byte> buffer(8192);
  EXPECT_EQ(response->Read(buffer), 10u);
  // Timing starts after the first Read, so only the wait for the missing bytes is measured.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { response->Read(buffer); }),
            "The response body stalled: no data arrived for 200 ms.");
  // Giving up does not wait for the server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(HttpClientWin32Test, NoHeadersWithinRequestTimeout) {
  RawServer server([](Connection& connection) { connection.WaitForClose(); });
  auto client = MakeHttpClient({.RequestTimeout = 300ms});
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/"); }),
            "The request timed out: no response within 300 ms.");
}

TEST(HttpClientWin32Test, ReadAsStringDecodesByCharset) {
  struct Case {
    std::string contentType;  // empty: no header
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", "h\xC3\xA9llo", "h\xC3\xA9llo"},
      {"application/json", "\xEF\xBB\xBF{}", "{}"},
      {"", "\xFF\xFEh\0\xE9\0"s, "h\xC3\xA9"},
      {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=\"UTF-16\"", "\xFF\xFEo\0k\0"s, "ok"},
  };
  RawServer server([&](Connection& connection) {
    const auto& c = cases.at(std::stoul(connection.Path().substr(1)));
    connection.Send(
        Ok(c.body, c.contentType.empty() ? "" : "Content-Type: " + c.contentType + "\r\n"));
  });
  auto client = MakeHttpClient();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].contentType);
    EXPECT_EQ(client->Get(server.BaseUrl() + "/" + std::to_string(i))->ReadAsString(),
              cases[i].text);
  }
  // A second server on its own port serves the unsupported charset, reached by the same client.
  RawServer koi([](Connection& connection) {
    connection.Send(Ok("{}", "Content-Type: application/json; charset=\"KOI8-R\"\r\n"));
  });
  EXPECT_EQ(ErrorOf([&] { client->Get(koi.BaseUrl() + "/")->ReadAsString(); }),
            "The character set 'KOI8-R' named by the response's Content-Type is not supported.");
}

TEST(HttpClientWin32Test, FollowsRedirects) {
  RawServer server([](Connection& connection) {
    const std::string path = connection.Path();
    if (path == "/target") {
      connection.Send(Ok("arrived"));
    } else if (path == "/dir/relative") {
      connection.Send(Redirect(302, "../target"));
    } else if (path.starts_with("/code/")) {
      connection.Send(Redirect(std::stoi(path.substr(6)), "/target"));
    } else if (path.starts_with("/chain/")) {
      const int left = std::stoi(path.substr(7));
      // As in the curl test, /chain/49 takes 50 redirects and /chain/50 takes 51.
      connection.Send(Redirect(302, left == 0 ? "/target" : "/chain/" + std::to_string(left - 1)));
    } else if (path == "/moved/from") {
      // A raw space and raw UTF-8 in the Location header, relative to the request.
      connection.Send(Redirect(302, "new place/\xC3\xBC.zip?q=a b"));
    } else {
      connection.Send(Ok("ok"));
    }
  });
  auto client = MakeHttpClient();
  for (const std::string path : {"/dir/relative", "/code/300", "/code/301", "/code/302",
                                 "/code/303", "/code/307", "/code/308", "/chain/49"}) {
    SCOPED_TRACE(path);
    auto response = client->Get(server.BaseUrl() + path);
    EXPECT_EQ(response->StatusCode(), 200);
    EXPECT_EQ(response->ReadAsString(), "arrived");
  }
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/chain/50"); }),
            "Too many redirects: more than 50.");

  // Requests from the redirect loops above are counted first and skipped, so paths holds only the
  // two requests below and the redirect the second one triggers.
  const std::size_t before = server.Requests().size();
  EXPECT_EQ(
      client->Get(" " + server.BaseUrl() + "/dir/a b/\xC3\xA9t\xC3\xA9.zip?t=1 \n")->ReadAsString(),
      "ok");
  EXPECT_EQ(client->Get(server.BaseUrl() + "/moved/from")->ReadAsString(), "ok");
  std::vector<std::string> paths;
  const auto requests = server.Requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    // The same parse as Connection::Path: the text between the first two spaces.
    const auto start = requests[i].find(' ') + 1;
    paths.push_back(requests[i].substr(start, requests[i].find(' ', start) - start));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/dir/a%20b/%C3%A9t%C3%A9.zip?t=1", "/moved/from",
                                             "/moved/new%20place/%C3%BC.zip?q=a%20b"}));
}

TEST(HttpClientWin32Test, RefusesRedirectsOutsideHttp) {
  RawServer server([](Connection& connection) {
    connection.Send(connection.Path() == "/file" ? Redirect(302, "file:///etc/passwd")
                                                 : Redirect(301, "ftp://127.0.0.1/pub"));
  });
  auto client = MakeHttpClient();
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/file"); }),
            "Redirect refused: only http and https URLs are followed, not 'file'.");
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/ftp"); }),
            "Redirect refused: only http and https URLs are followed, not 'ftp'.");
}

TEST(HttpClientWin32Test, RefusesUrlsThatAreNotAbsoluteHttp) {
  auto client = MakeHttpClient();
  EXPECT_EQ(ErrorOf([&] { client->Get("file:///etc/passwd"); }),
            "Only http and https URLs are supported, not 'file'.");
  // The scheme is named in lower case, so FTP appears as ftp.
  EXPECT_EQ(ErrorOf([&] { client->Get("FTP://127.0.0.1/pub/update.zip"); }),
            "Only http and https URLs are supported, not 'ftp'.");
  // Only the fixed prefix is pinned for these; the reason after it is left open.
  for (const std::string url : {"manifests/stable.json", "", "   ", "http://"}) {
    SCOPED_TRACE(url);
    EXPECT_THAT(ErrorOf([&] { client->Get(url); }),
                StartsWith("Invalid URL (an absolute http or https URL is required): "));
  }
}

TEST(HttpClientWin32Test, ConnectionAndTlsFailuresCarryWinHttpsMessage) {
  // A port that nothing listens on: bound, then released.
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  // Binding to port 0 on loopback takes a free port; closing the socket releases it, leaving a
  // port with no listener for the refused connect below.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  // This WSACleanup balances the test's own WSAStartup; the RawServer below starts Winsock again
  // for itself.
  WSACleanup();
  RawServer plain([](Connection& connection) { connection.Send(Ok("plain")); });
  auto client = MakeHttpClient();

  // The message is WinHTTP's, and never names the URL.
  const std::string refused = ErrorOf([&] {
    client->Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/secret-path");
  });
  EXPECT_FALSE(refused.empty());
  EXPECT_THAT(refused, Not(HasSubstr("secret-path")));
  EXPECT_THAT(refused, Not(HasSubstr("127.0.0.1")));
  // The exact text is pinned only under Wine; elsewhere only its being present and free of URL
  // parts is checked.
  if (UnderWine()) {
    EXPECT_EQ(refused, "WinHTTP error 12029 (ERROR_WINHTTP_CANNOT_CONNECT).");
  }
  const std::string tls = ErrorOf([&] { client->Get("https" + plain.BaseUrl().substr(4) + "/"); });
  EXPECT_FALSE(tls.empty());
}

TEST(HttpClientWin32Test, VerifiesTheServersCertificate) {
  GTEST_SKIP() << "needs an HTTPS server with a certificate of a private trust root; Wine builds "
                  "its root store from the host's and cannot stand in for that";
}

}  // namespace
}  // namespace Quillmarsh::Platform
