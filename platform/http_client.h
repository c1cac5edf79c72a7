#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace Quillmarsh::Platform {

/// Every failure of a request or of reading its body.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpClientSettings {
  /// From sending the request until its response headers have arrived.
  std::chrono::milliseconds RequestTimeout = std::chrono::minutes(10);
  /// Once the headers are in, a body that delivers no byte for this long fails.
  std::chrono::milliseconds StallTimeout = std::chrono::seconds(120);
};

/// A response whose headers have arrived; the body is read on demand.
class HttpResponse {
 public:
  virtual ~HttpResponse() = default;

  virtual int StatusCode() const = 0;
  /// The server's reason phrase, else the standard one for the code.
  virtual std::string ReasonPhrase() const = 0;
  virtual std::optional<std::int64_t> ContentLength() const = 0;

  /// Throws HttpError with the status test's message for a code outside 200-299.
  void EnsureSuccessStatusCode() const;

  /// Reads at most buffer.size() bytes of the body; 0 at its end.
  virtual std::size_t Read(std::span<std::byte> buffer) = 0;
  /// The rest of the body as UTF-8 text, decoded by the Content-Type charset,
  /// else by a byte-order mark, else as UTF-8; the mark is not part of the text.
  virtual std::string ReadAsString() = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// GET of an absolute http or https URL; returns once the headers are in.
  virtual std::unique_ptr<HttpResponse> Get(const std::string& url) = 0;
};

std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientSettings& settings = {});

}  // namespace Quillmarsh::Platform
