/*
 * Runs the client from MakeHttpClient, whose error texts are curl's, against two local servers.
 * LocalHttpServer frames its answers itself, while RawHttpServer's handler writes raw bytes, so
 * odd status lines, cut bodies, stalls and interim heads can be produced. Table tests request "/i"
 * for case i and the handler answers with row i, so each request is tied to its row by its path.
 * The tests pin HttpError wording, status and reason handling, streaming limits, connection reuse,
 * charset decoding, redirect policy, URL encoding and TLS failures.
 */
#include "platform/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_redirect.h"
#include "tests/support/local_http_server.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refused_port.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

using ::testing::HasSubstr;
using Testing::LocalHttpServer;
using ::testing::Not;
using Testing::RandomBytes;
using Testing::RawHttpConnection;
using Testing::RawHttpServer;
using ::testing::StartsWith;
using namespace std::chrono_literals;

/// Reads the whole body through Read with a buffer of bufferSize bytes.
std::string ReadAll(HttpResponse& response, std::size_t bufferSize = 8192,
                    std::size_t* largestChunk = nullptr) {
  // The loop stops on the first Read that returns 0, taken as the end of the body. Each chunk must
  // fit the buffer, and largestChunk, when given, keeps the biggest, so a test can show that a
  // Read filled the whole buffer.
  std::vector<std::byte> buffer(bufferSize);
  std::string body;
  while (const std::size_t n = response.Read(buffer)) {
    EXPECT_LE(n, bufferSize);
    if (largestChunk != nullptr) *largestChunk = std::max(*largestChunk, n);
    body.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return body;
}

/// The message of the HttpError that action throws; fails the test otherwise.
template <typename Action>
std::string ErrorOf(Action action) {
  // Only HttpError is caught; any other exception leaves the test and fails it on its own. A
  // normal return records a failure and yields an empty message.
  try {
    action();
  } catch (const HttpError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no HttpError";
  return {};
}

TEST(HttpClientTest, StatusTestMessages) {
  struct Case {
    std::string statusLine;
    int code;
    std::string reason;
    std::string message;  // empty: a success
  };
  // A blank or missing reason is filled from the code's standard phrase, so "404 " and "503   "
  // give Not Found and Service Unavailable; 599 has none, so the reason stays empty and the
  // message loses its parenthesis. Only 200 to 299 count as success, so 300 and 302 throw.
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
      {"HTTP/1.1 404", 404, "Not Found",
       "Response status code does not indicate success: 404 (Not Found)."},
      {"HTTP/1.1 500 Internal Server Error", 500, "Internal Server Error",
       "Response status code does not indicate success: 500 (Internal Server Error)."},
      {"HTTP/1.1 503   ", 503, "Service Unavailable",
       "Response status code does not indicate success: 503 (Service Unavailable)."},
      {"HTTP/1.1 599 ", 599, "", "Response status code does not indicate success: 599."},
      {"HTTP/1.1 300 Multiple Choices", 300, "Multiple Choices",
       "Response status code does not indicate success: 300 (Multiple Choices)."},
      {"HTTP/1.1 302 Found", 302, "Found",
       "Response status code does not indicate success: 302 (Found)."},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    const auto& c = cases.at(Testing::CaseOf(connection));
    // Content-Length 4 matches the four body bytes, so every answer is completely framed.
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

TEST(HttpClientTest, InterimResponsesAreSkipped) {
  RawHttpServer server([](RawHttpConnection& connection) {
    // Both heads go out in one write; the 103 head must be passed over and the final 200 reported
    // with its own body.
    connection.Send(
        "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  auto response = MakeHttpClient()->Get(server.BaseUrl() + "/");
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_EQ(response->ReasonPhrase(), "OK");
  EXPECT_EQ(response->ReadAsString(), "ok");
}

TEST(HttpClientTest, StreamsBodyInChunksOfAtMostTheBuffer) {
  // 3 MiB plus 17 bytes is 3145745, which is a multiple of neither 8192 nor 100000, so the last
  // Read holds 17 bytes and the last chunk 45745.
  const std::string body = RandomBytes(3 * 1024 * 1024 + 17);
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/fixed", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/zip");
    });
    s.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
            // Each call sends at most 100000 bytes from offset, and the call that reaches
            // body.size() also ends the stream, which here is the 32nd.
            const std::size_t n = std::min<std::size_t>(100000, body.size() - offset);
            sink.write(body.data() + offset, n);
            if (offset + n == body.size()) sink.done();
            return true;
          });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "application/zip");
    });
  });
  auto client = MakeHttpClient();

  auto fixed = client->Get(server.BaseUrl() + "/fixed");
  EXPECT_EQ(fixed->ContentLength(), static_cast<std::int64_t>(body.size()));
  std::size_t largest = 0;
  EXPECT_EQ(ReadAll(*fixed, 8192, &largest), body);
  // At least one Read filled all 8192 bytes, so the client fills the caller's buffer rather than
  // passing on smaller network pieces.
  EXPECT_EQ(largest, 8192u);
  // Once the body is done, even an empty span returns 0 instead of throwing.
  EXPECT_EQ(fixed->Read(std::span<std::byte>()), 0u);

  auto chunked = client->Get(server.BaseUrl() + "/chunked");
  // A chunked answer has no length, so ContentLength is empty, unlike the 0 of the /empty answer
  // below.
  EXPECT_EQ(chunked->ContentLength(), std::nullopt);
  // A 1000-byte buffer is far smaller than each 100000-byte chunk, so every chunk spans many
  // Reads.
  EXPECT_EQ(ReadAll(*chunked, 1000), body);

  auto empty = client->Get(server.BaseUrl() + "/empty");
  EXPECT_EQ(empty->ContentLength(), 0);
  EXPECT_EQ(ReadAll(*empty), "");
}

TEST(HttpClientTest, ReusesTheConnectionAcrossRequests) {
  std::vector<int> ports;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
      // remote_port is the client's source port; one value for all three requests means one TCP
      // connection carried them.
      ports.push_back(req.remote_port);
      res.set_content("x", "text/plain");
    });
  });
  auto client = MakeHttpClient();
  for (int i = 0; i < 3; ++i) {
    auto response = client->Get(server.BaseUrl() + "/");
    EXPECT_EQ(response->ReadAsString(), "x");
  }
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[1], ports[2]);
}

TEST(HttpClientTest, SendsNoHeadersOfItsOwn) {
  RawHttpServer server([](RawHttpConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  // The body is never read; only the request the server logged is checked.
  MakeHttpClient()->Get(server.BaseUrl() + "/manifest.json?t=1");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  EXPECT_THAT(request, StartsWith("GET /manifest.json?t=1 HTTP/1.1\r\n"));
  EXPECT_THAT(request, Not(HasSubstr("User-Agent")));
  EXPECT_THAT(request, Not(HasSubstr("Accept-Encoding")));
  EXPECT_THAT(request, Not(HasSubstr("Range")));
}

TEST(HttpClientTest, ResponseOutlivesItsClient) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'z'), "text/plain");
    });
  });
  auto client = MakeHttpClient();
  auto response = client->Get(server.BaseUrl() + "/");
  // The client is destroyed before any body byte is read, so the response must keep on its own
  // whatever it needs to finish reading.
  client.reset();
  EXPECT_EQ(response->ReadAsString(), std::string(100000, 'z'));
}

TEST(HttpClientTest, BodyCutShortIsAReadError) {
  struct Case {
    std::string name;
    std::string response;
    std::string received;
  };
  // received is what Read delivers before it throws. In the broken-off stream the size a gives 10
  // bytes and 10 asks for 16 of which only abc arrive, so 13 bytes come through; in the malformed
  // one zz is no hex size, so only the first 10 do.
  const std::vector<Case> cases = {
      {"short of Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
       "0123456789"},
      {"chunked stream broken off",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n10\r\nabc",
       "0123456789abc"},
      {"chunked stream malformed",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\nzz\r\n",
       "0123456789"},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(cases.at(Testing::CaseOf(connection)).response);
  });
  auto client = MakeHttpClient();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto response = client->Get(server.BaseUrl() + "/" + std::to_string(i));
    std::vector<std::byte> buffer(8192);
    std::string received;
    const std::string message = ErrorOf([&] {
      while (const std::size_t n = response->Read(buffer)) {
        received.append(reinterpret_cast<const char*>(buffer.data()), n);
      }
    });
    EXPECT_EQ(received, cases[i].received);
    // curl's own words, e.g. "Transferred a partial file: end of response
    // with 90 bytes missing".
    EXPECT_FALSE(message.empty());
    // These are transfer failures, not the stall timer, so the stall wording must not appear.
    EXPECT_THAT(message, Not(HasSubstr("stalled")));
  }
  auto cut = client->Get(server.BaseUrl() + "/0");
  // ReadAsString reports the same short body as Read, with curl's text at the start.
  EXPECT_THAT(ErrorOf([&] { cut->ReadAsString(); }), StartsWith("Transferred a partial file"));
}

TEST(HttpClientTest, StalledBodyFailsAfterStallTimeout) {
  RawHttpServer server([](RawHttpConnection& connection) {
    // Ten of the promised 100 bytes go out, then the handler keeps the connection open and silent
    // until the client closes it.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    connection.WaitForClose();
  });
  auto client = MakeHttpClient({.StallTimeout = 200ms});
  auto response = client->Get(server.BaseUrl() + "/");
  std::vector<std::byte> buffer(8192);
  // The first Read returns the ten bytes that did arrive; only the next one waits out the 200 ms
  // and throws.
  EXPECT_EQ(response->Read(buffer), 10u);
  EXPECT_EQ(ErrorOf([&] { response->Read(buffer); }),
            "The response body stalled: no data arrived for 200 ms.");
}

TEST(HttpClientTest, NoHeadersWithinRequestTimeout) {
  // The handler never answers, so Get itself throws before any response exists.
  RawHttpServer server([](RawHttpConnection& connection) { connection.WaitForClose(); });
  auto client = MakeHttpClient({.RequestTimeout = 300ms});
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/"); }),
            "The request timed out: no response within 300 ms.");
}

TEST(HttpClientTest, ReadAsStringDecodesByCharsetThenByteOrderMark) {
  using namespace std::string_literals;
  struct Case {
    std::string contentType;  // empty: no header
    std::string body;
    std::string text;
  };
  // With no charset, or an empty charset=, a byte order mark picks the encoding and is dropped,
  // and without one UTF-8 is assumed. A named charset wins, and a mark of that same encoding is
  // still dropped. utf-16 without a mark is read as little-endian, as the o\0k\0 row shows.
  const std::vector<Case> cases = {
      {"", "h\xC3\xA9llo", "h\xC3\xA9llo"},
      {"application/json", "\xEF\xBB\xBF{}", "{}"},
      {"", "\xFF\xFEh\0\xE9\0"s, "h\xC3\xA9"},
      {"", "\xFE\xFF\0h\0\xE9"s, "h\xC3\xA9"},
      {"", "\xFF\xFE\0\0h\0\0\0"s, "h"},
      {"", "\0\0\xFE\xFF\0\0\0h"s, "h"},
      {"text/plain; charset=utf-8", "\xEF\xBB\xBFok", "ok"},
      {"text/plain;charset=UTF-8", "ok", "ok"},
      {"text/plain; charset=\"UTF-16\"", "\xFF\xFEo\0k\0"s, "ok"},
      {"text/plain; charset=utf-16", "o\0k\0"s, "ok"},
      {"text/plain; charset=utf-16be", "\0o\0k"s, "ok"},
      {"text/plain; charset=UTF-16BE", "\xFE\xFF\0o"s, "o"},
      {"text/plain; charset=utf-32le", "o\0\0\0"s, "o"},
      {"text/plain; charset=utf-32be", "\0\0\xFE\xFF\0\0\0o"s, "o"},
      {"text/plain; charset=us-ascii", "plain", "plain"},
      {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=latin1", "\xEF\xBB\xBF", "\xC3\xAF\xC2\xBB\xC2\xBF"},
      // A mark of another encoding than the named one is text.
      {"text/plain; charset=utf-8", "\xFF\xFEok", "\xEF\xBF\xBD\xEF\xBF\xBDok"},
      // Ill-formed input becomes U+FFFD.
      {"",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"", "a\xC3", "a\xEF\xBF\xBD"},
      {"text/plain; charset=us-ascii",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"text/plain; charset=utf-16le", "\x00\xDCo\0"s, "\xEF\xBF\xBDo"},
      {"text/plain; charset=utf-16le", "o\0k"s, "o\xEF\xBF\xBD"},
      {"text/plain; charset=", "\xEF\xBB\xBFok", "ok"},
      // No surrogate stands alone in the text, and nothing lies beyond U+10FFFF.
      {"text/plain; charset=utf-16le", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"text/plain; charset=utf-16le", "\x00\xD8o\0"s, "\xEF\xBF\xBDo"},
      {"text/plain; charset=utf-16le", "o\0\x00\xD8"s, "o\xEF\xBF\xBD"},
      {"text/plain; charset=utf-16be", "\xDC\x00\xD8\x00"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", "\xFE\xFF\xD8\x3D\xDE\x00\xD8\x3D"s, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"text/plain; charset=utf-32le", "\x00\xF6\x01\x00"s, "\xF0\x9F\x98\x80"},
      {"text/plain; charset=utf-32le", "\x00\x00\x11\x00o\0\0\0"s, "\xEF\xBF\xBDo"},
      {"text/plain; charset=utf-32le", "\x00\xD8\x00\x00"s, "\xEF\xBF\xBD"},
      {"text/plain; charset=utf-32be", "\xFF\xFF\xFF\xFF\0\0\xDF\xFF"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/plain; charset=utf-32be", "\0\0\0o\0\0"s, "o\xEF\xBF\xBD"},
      {"", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // One U+FFFD for each maximal ill-formed subsequence.
      {"",
       "\xE1\x80"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"text/plain; charset=latin1", "\x80\xFF", "\xC2\x80\xC3\xBF"},
      {"text/plain; charset=ascii", "\x7F\xFF", "\x7F\xEF\xBF\xBD"},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    const auto& c = cases.at(Testing::CaseOf(connection));
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
    // An empty contentType sends no Content-Type header at all, which is not the same row as an
    // empty charset= value.
    if (!c.contentType.empty()) head += "Content-Type: " + c.contentType + "\r\n";
    connection.Send(head + "\r\n" + c.body);
  });
  auto client = MakeHttpClient();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + ": " + cases[i].contentType);
    EXPECT_EQ(client->Get(server.BaseUrl() + "/" + std::to_string(i))->ReadAsString(),
              cases[i].text);
  }
}

TEST(HttpClientTest, UnsupportedCharsetFails) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      // The quotes around the name are removed before it is named in the error.
      res.set_content("{}", "application/json; charset=\"KOI8-R\"");
    });
  });
  auto response = MakeHttpClient()->Get(server.BaseUrl() + "/");
  EXPECT_EQ(ErrorOf([&] { response->ReadAsString(); }),
            "The character set 'KOI8-R' named by the response's Content-Type is not supported.");
}

TEST(HttpClientTest, FollowsRedirects) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/target", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("arrived", "text/plain");
    });
    s.Get("/dir/relative", [](const httplib::Request&, httplib::Response& res) {
      // Relative to /dir/relative, ../target resolves to /target.
      res.set_redirect("../target", 302);
    });
    s.Get(R"(/code/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/target", std::stoi(req.matches[1]));
    });
    s.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // /chain/n leads to /chain/n-1 and /chain/0 to /target, so /chain/n takes n+1 redirects: 49
      // gives 50, the most allowed, and 50 gives 51, one too many.
      const int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/target" : "/chain/" + std::to_string(left - 1), 302);
    });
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
}

TEST(HttpClientTest, RefusesRedirectsOutsideHttp) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd", 302);
    });
    s.Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/pub", 301);
    });
    s.Get("/bad", [](const httplib::Request&, httplib::Response& res) {
      // An unclosed IPv6 bracket makes the Location unparsable; the parser's reason follows the
      // fixed prefix.
      res.set_header("Location", "http://[::1");
      res.status = 302;
    });
  });
  auto client = MakeHttpClient();
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/file"); }),
            "Redirect refused: only http and https URLs are followed, not 'file'.");
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/ftp"); }),
            "Redirect refused: only http and https URLs are followed, not 'ftp'.");
  EXPECT_EQ(ErrorOf([&] { client->Get(server.BaseUrl() + "/bad"); }),
            "The server redirected to an invalid URL: Bad IPv6 address.");
}

TEST(HttpClientTest, RedirectPolicy) {
  struct Case {
    std::string from;
    std::string to;
    std::string message;  // empty: followed
  };
  // Between the two web schemes only a step down from https to http is refused; any other target
  // scheme is refused whatever the origin.
  const std::vector<Case> cases = {
      {"http", "http", ""},
      {"http", "https", ""},
      {"https", "https", ""},
      {"https", "http", "Redirect refused: from https to http."},
      {"http", "file", "Redirect refused: only http and https URLs are followed, not 'file'."},
      {"https", "ftp", "Redirect refused: only http and https URLs are followed, not 'ftp'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    if (c.message.empty()) {
      EXPECT_NO_THROW(CheckRedirect(c.from, c.to));
    } else {
      EXPECT_EQ(ErrorOf([&] { CheckRedirect(c.from, c.to); }), c.message);
    }
  }
}

TEST(HttpClientTest, SendsUrlsAndRedirectTargetsPercentEncoded) {
  RawHttpServer server([&](RawHttpConnection& connection) {
    if (Testing::TargetOf(connection.Request()) == "/moved/from") {
      // A raw space and raw UTF-8 in the Location header, relative to the request.
      connection.Send(
          "HTTP/1.1 302 Found\r\nLocation: new place/\xC3\xBC.zip?q=a b\r\n"
          "Content-Length: 0\r\n\r\n");
    } else {
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  auto client = MakeHttpClient();
  // Whitespace around the URL, the newline included, is trimmed, while the space and the non-ASCII
  // bytes inside are percent-encoded byte by byte, as the first expected path shows.
  EXPECT_EQ(
      client->Get(" " + server.BaseUrl() + "/dir/a b/\xC3\xA9t\xC3\xA9.zip?t=1 \n")->ReadAsString(),
      "ok");
  EXPECT_EQ(client->Get(server.BaseUrl() + "/moved/from")->ReadAsString(), "ok");
  std::vector<std::string> paths;
  for (const std::string& request : server.Requests()) paths.push_back(Testing::TargetOf(request));
  // The relative Location replaces the last segment of /moved/from before it is encoded, giving
  // /moved/new%20place/....
  EXPECT_EQ(paths, (std::vector<std::string>{"/dir/a%20b/%C3%A9t%C3%A9.zip?t=1", "/moved/from",
                                             "/moved/new%20place/%C3%BC.zip?q=a%20b"}));
}

TEST(HttpClientTest, RefusesUrlsThatAreNotAbsoluteHttp) {
  struct Case {
    std::string url;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"file:///etc/passwd", "Only http and https URLs are supported, not 'file'."},
      {"ftp://127.0.0.1/pub/update.zip", "Only http and https URLs are supported, not 'ftp'."},
      {"manifests/stable.json",
       "Invalid URL (an absolute http or https URL is required): Bad scheme."},
      {"", "Invalid URL (an absolute http or https URL is required): Bad scheme."},
      {"   ", "Invalid URL (an absolute http or https URL is required): Bad scheme."},
      {"http://",
       "Invalid URL (an absolute http or https URL is required): No host part in the URL."},
  };
  auto client = MakeHttpClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ErrorOf([&] { client->Get(c.url); }), c.message);
  }
}

TEST(HttpClientTest, ConnectionAndTlsFailuresCarryCurlsMessage) {
  const Testing::RefusedPort refused;
  LocalHttpServer plain([](httplib::Server& s) {
    // A TLS hello is no request line; give up on it quickly.
    s.set_read_timeout(0, 100000);
    s.Get("/up", [](const httplib::Request& req, httplib::Response& res) {
      // The redirect keeps the port but switches to https, so the client starts TLS with a plain
      // server only after following it.
      res.set_redirect("https://127.0.0.1:" + std::to_string(req.local_port) + "/", 302);
    });
  });
  auto client = MakeHttpClient();
  EXPECT_THAT(ErrorOf([&] { client->Get(refused.BaseUrl() + "/"); }),
              StartsWith("Couldn't connect to server"));

  const std::string https = "https://127.0.0.1:" + std::to_string(plain.Port()) + "/";
  // A direct https request and one reached through the redirect fail with the same curl text.
  EXPECT_THAT(ErrorOf([&] { client->Get(https); }), StartsWith("SSL connect error"));
  EXPECT_THAT(ErrorOf([&] { client->Get(plain.BaseUrl() + "/up"); }),
              StartsWith("SSL connect error"));
}

TEST(HttpClientTest, VerifiesTheServersCertificate) {
  Testing::TempDir dir;
  LocalHttpServer server(
      [](httplib::Server& s) {
        s.Get("/", [](const httplib::Request&, httplib::Response& res) {
          res.set_content("secret", "text/plain");
        });
      },
      Testing::MakeSelfSignedIdentity(dir.path(), "127.0.0.1"));
  EXPECT_THAT(ErrorOf([&] { MakeHttpClient()->Get(server.BaseUrl() + "/"); }),
              HasSubstr("self-signed certificate"));
}

}  // namespace
}  // namespace Quillmarsh::Platform
