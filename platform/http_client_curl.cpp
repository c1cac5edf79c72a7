#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http_client.h"
#include "platform/http_redirect.h"
#include "platform/http_status.h"
#include "platform/http_text.h"
#include "platform/request_url.h"
#include "shared/text/ascii.h"

namespace Quillmarsh::Platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

/// How much curl reads from the socket at a time. Its default (16 KiB) costs a
/// poll and a receive per 16 KiB, which on a fast link is most of the work.
constexpr long kReceiveBufferBytes = 256 * 1024;

/// The most body bytes a transfer holds before it pauses, whatever the size
/// of the body. Above one receive buffer, so a whole read of the socket is
/// taken without pausing: curl hands a paused read back piecemeal, which
/// costs more than the copy.
constexpr std::size_t kMaxQueuedBodyBytes = 1024 * 1024;

std::string Describe(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + " seconds";
  }
  return std::to_string(duration.count()) + " ms";
}

/// curl's own description of a failed transfer, with the details it left in
/// the error buffer.
std::string CurlMessage(CURLcode code, const char* details) {
  std::string message = curl_easy_strerror(code);
  if (details != nullptr && details[0] != '\0' && message != details) {
    message += ": ";
    message += details;
  }
  return message;
}

void Check(CURLMcode code) {
  if (code != CURLM_OK) {
    throw HttpError(curl_multi_strerror(code));
  }
}

void Check(CURLcode code) {
  if (code != CURLE_OK) {
    throw HttpError(curl_easy_strerror(code));
  }
}

/// A header line's parts lose HTTP's optional white space before them, and
/// that and the line end after them.
std::string_view TrimHeader(std::string_view s) {
  return Shared::Text::TrimAsciiEnd(Shared::Text::TrimAsciiStart(s, " \t"), " \t\r\n");
}

/// A parsed URL, owned.
class Url {
 public:
  Url() : handle_(curl_url()) {
    if (handle_ == nullptr) throw std::bad_alloc();
  }
  ~Url() { curl_url_cleanup(handle_); }
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;

  /// Sets an absolute URL, or resolves a relative one against the current one.
  CURLUcode Set(const std::string& url) {
    return curl_url_set(handle_, CURLUPART_URL, url.c_str(), 0);
  }
  std::string Get(CURLUPart part) const {
    char* text = nullptr;
    if (curl_url_get(handle_, part, &text, 0) != CURLUE_OK) {
      return {};
    }
    std::string result(text);
    curl_free(text);
    return result;
  }

 private:
  CURLU* handle_;
};

/// The multi handle that every request of one client runs on, so connections,
/// resolved names and TLS sessions carry over from one request to the next.
/// Responses keep it alive, whichever is released last.
struct Session {
  Session() : Multi(curl_multi_init()) {
    if (Multi == nullptr) throw HttpError("cannot create a curl multi handle");
  }
  ~Session() { curl_multi_cleanup(Multi); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::mutex Mutex;
  CURLM* Multi;
};

/// One transfer on the session: the easy handle plus what its callbacks saw.
/// The body is pulled: the write callback queues what curl delivers and pauses
/// the transfer once the queue would pass kMaxQueuedBodyBytes; curl is driven
/// again only when the reader has emptied the queue.
class Transfer {
 public:
  Transfer(std::shared_ptr<Session> session, const std::string& url,
           std::chrono::milliseconds connectTimeout)
      : session_(std::move(session)), easy_(curl_easy_init()) {
    if (easy_ == nullptr) throw HttpError("cannot create a curl easy handle");
    errorBuffer_[0] = '\0';
    try {
      Check(curl_easy_setopt(easy_, CURLOPT_URL, url.c_str()));
      Check(curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https"));
      Check(curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
      // Redirects are followed by the client itself, which checks every hop.
      Check(curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L));
      Check(curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L));
      Check(curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L));
      Check(curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L));
      // A proxy's CONNECT answer is not the server's response.
      Check(curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
      Check(curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(std::max<std::int64_t>(1, connectTimeout.count()))));
      Check(curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_));
      Check(curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));
      Check(curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader));
      Check(curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this));
      Check(curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnData));
      Check(curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this));
      Check(curl_easy_setopt(easy_, CURLOPT_PRIVATE, this));
      Check(curl_multi_add_handle(session_->Multi, easy_));
    } catch (...) {
      curl_easy_cleanup(easy_);
      throw;
    }
  }

  ~Transfer() {
    curl_multi_remove_handle(session_->Multi, easy_);
    curl_easy_cleanup(easy_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Session& session() { return *session_; }
  const std::shared_ptr<Session>& sharedSession() const { return session_; }

  /// Drives the session until the final response's headers are in.
  void AwaitHeaders(SteadyClock::time_point deadline, std::chrono::milliseconds limit) {
    Drive([this] { return headersDone_; }, deadline);
    if (!headersDone_) {
      if (done_ && result_ != CURLE_OK) {
        throw HttpError(CurlMessage(result_, errorBuffer_));
      }
      if (done_) {
        throw HttpError("The server closed the connection without sending a response.");
      }
      throw HttpError("The request timed out: no response within " + Describe(limit) + ".");
    }
  }

  /// Copies queued body bytes, pulling more when none are queued; 0 at the
  /// end of the body.
  std::size_t Read(std::span<std::byte> buffer, std::chrono::milliseconds stallTimeout) {
    if (buffer.empty()) {
      return 0;
    }
    if (Queued() == 0 && !done_) {
      if (paused_) {
        paused_ = false;
        Check(curl_easy_pause(easy_, CURLPAUSE_CONT));
      }
      Drive([this] { return Queued() > 0; }, SteadyClock::now() + stallTimeout);
      if (Queued() == 0 && !done_) {
        throw HttpError("The response body stalled: no data arrived for " + Describe(stallTimeout) +
                        ".");
      }
    }
    if (const std::size_t queued = Queued()) {
      const std::size_t n = std::min(buffer.size(), queued);
      std::memcpy(buffer.data(), queue_.data() + queueHead_, n);
      queueHead_ += n;
      if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
      }
      return n;
    }
    if (result_ != CURLE_OK) {
      throw HttpError(CurlMessage(result_, errorBuffer_));
    }
    return 0;
  }

  int StatusCode() const { return status_; }
  const std::string& ReasonPhrase() const { return reason_; }
  const std::string& Location() const { return location_; }
  const std::string& ContentType() const { return contentType_; }

  std::optional<std::int64_t> ContentLength() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(length);
  }

 private:
  template <typename Predicate>
  void Drive(Predicate ready, SteadyClock::time_point deadline) {
    CURLM* multi = session_->Multi;
    while (!ready() && !done_) {
      int running = 0;
      Check(curl_multi_perform(multi, &running));
      CollectFinished(multi);
      if (callbackError_) {
        std::rethrow_exception(std::exchange(callbackError_, nullptr));
      }
      if (ready() || done_) {
        return;
      }
      const auto now = SteadyClock::now();
      if (now >= deadline) {
        return;
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      const int waitMs = static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 1, 1000));
      Check(curl_multi_poll(multi, nullptr, 0, waitMs, nullptr));
    }
  }

  static void CollectFinished(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      Transfer* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      if (owner != nullptr) {
        owner->done_ = true;
        owner->result_ = message->data.result;
      }
    }
  }

  // No exception may cross curl's C frames: one raised in a callback (an
  // allocation failure) ends the transfer and is raised again once curl has
  // returned.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      transfer->Header(std::string_view(data, size * count));
      return size * count;
    } catch (...) {
      transfer->callbackError_ = std::current_exception();
      return 0;
    }
  }

  void Header(std::string_view line) {
    if (headersDone_) {
      return;  // trailers of a chunked body
    }
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim response's headers are forgotten.
      status_ = 0;
      reason_.clear();
      location_.clear();
      contentType_.clear();
      std::string_view rest = line.substr(std::min(line.find(' '), line.size()));
      rest = TrimHeader(rest);
      const std::size_t space = rest.find(' ');
      const std::string_view code = rest.substr(0, space);
      for (char c : code) {
        if (c < '0' || c > '9') break;
        status_ = status_ * 10 + (c - '0');
      }
      reason_ = space == std::string_view::npos ? "" : std::string(TrimHeader(rest.substr(space)));
      return;
    }
    if (TrimHeader(line).empty()) {
      if (status_ >= 200 || status_ == 0) {
        headersDone_ = true;
      }
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return;
    }
    const std::string_view name = TrimHeader(line.substr(0, colon));
    const std::string_view value = TrimHeader(line.substr(colon + 1));
    if (Shared::Text::EqualsAsciiIgnoreCase(name, "Location")) {
      location_ = value;
    } else if (Shared::Text::EqualsAsciiIgnoreCase(name, "Content-Type")) {
      contentType_ = value;
    }
  }

  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->Data(data, size * count);
    } catch (...) {
      transfer->callbackError_ = std::current_exception();
      return 0;
    }
  }

  std::size_t Queued() const { return queue_.size() - queueHead_; }

  std::size_t Data(const char* data, std::size_t length) {
    // A delivery larger than the whole queue is still taken once the queue is
    // empty: pausing then could never make room for it.
    if (Queued() > 0 && Queued() + length > kMaxQueuedBodyBytes) {
      paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (queue_.capacity() == 0) {
      queue_.reserve(kMaxQueuedBodyBytes);
    }
    if (queueHead_ > 0 && queue_.size() + length > queue_.capacity()) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
      queueHead_ = 0;
    }
    queue_.insert(queue_.end(), data, data + length);
    return length;
  }

  std::shared_ptr<Session> session_;
  CURL* easy_;
  char errorBuffer_[CURL_ERROR_SIZE];

  int status_ = 0;
  std::string reason_;
  std::string location_;
  std::string contentType_;
  bool headersDone_ = false;

  // Body bytes from queueHead_ on wait for the reader.
  std::vector<char> queue_;
  std::size_t queueHead_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::exception_ptr callbackError_;
};

class CurlHttpResponse final : public HttpResponse {
 public:
  CurlHttpResponse(std::unique_ptr<Transfer> transfer, std::chrono::milliseconds stallTimeout)
      : transfer_(std::move(transfer)), stallTimeout_(stallTimeout) {}

  ~CurlHttpResponse() override {
    // The transfer may hold the last reference to its session, whose mutex
    // must outlive the lock taken on it.
    const std::shared_ptr<Session> session = transfer_->sharedSession();
    std::lock_guard lock(session->Mutex);
    transfer_.reset();
  }

  int StatusCode() const override { return transfer_->StatusCode(); }

  std::string ReasonPhrase() const override {
    const std::string& phrase = transfer_->ReasonPhrase();
    // HTTP/2 carries no phrase, and an HTTP/1 server may leave it out.
    if (TrimHeader(phrase).empty()) {
      return std::string(StandardReasonPhrase(transfer_->StatusCode()));
    }
    return phrase;
  }

  std::optional<std::int64_t> ContentLength() const override { return transfer_->ContentLength(); }

  std::size_t Read(std::span<std::byte> buffer) override {
    std::lock_guard lock(transfer_->session().Mutex);
    return transfer_->Read(buffer, stallTimeout_);
  }

  std::string ReadAsString() override {
    std::string body;
    std::byte buffer[16384];
    while (const std::size_t n = Read(buffer)) {
      body.append(reinterpret_cast<const char*>(buffer), n);
    }
    return DecodeHttpText(body, transfer_->ContentType());
  }

 private:
  std::unique_ptr<Transfer> transfer_;
  std::chrono::milliseconds stallTimeout_;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(const HttpClientSettings& settings) : settings_(settings) {}

  std::unique_ptr<HttpResponse> Get(const std::string& url) override {
    const auto start = SteadyClock::now();
    const auto deadline = start + settings_.RequestTimeout;

    Url target;
    if (const CURLUcode rc = target.Set(NormalizeRequestUrl(url)); rc != CURLUE_OK) {
      throw HttpError(std::string("Invalid URL (an absolute http or https URL is required): ") +
                      curl_url_strerror(rc) + ".");
    }
    std::string scheme = target.Get(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") {
      throw HttpError("Only http and https URLs are supported, not '" + scheme + "'.");
    }

    std::shared_ptr<Session> session = SessionHandle();
    std::lock_guard lock(session->Mutex);
    for (int redirects = 0;; ++redirects) {
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      auto transfer = std::make_unique<Transfer>(session, target.Get(CURLUPART_URL), remaining);
      transfer->AwaitHeaders(deadline, settings_.RequestTimeout);
      if (!IsFollowedRedirect(transfer->StatusCode()) || transfer->Location().empty()) {
        return std::make_unique<CurlHttpResponse>(std::move(transfer), settings_.StallTimeout);
      }
      CheckRedirectCount(redirects);
      if (const CURLUcode rc = target.Set(NormalizeRequestUrl(transfer->Location()));
          rc != CURLUE_OK) {
        throw HttpError(std::string("The server redirected to an invalid URL: ") +
                        curl_url_strerror(rc) + ".");
      }
      const std::string next = target.Get(CURLUPART_SCHEME);
      CheckRedirect(scheme, next);
      scheme = next;
    }
  }

 private:
  std::shared_ptr<Session> SessionHandle() {
    std::lock_guard lock(mutex_);
    if (!session_) {
      session_ = std::make_shared<Session>();
    }
    return session_;
  }

  HttpClientSettings settings_;
  std::mutex mutex_;
  std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientSettings& settings) {
  // Once per process, before the first client: curl's global set-up is not
  // safe to race, and TLS libraries registered here are torn down at exit
  // only after every client made from now on.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    throw HttpError(std::string("cannot initialise libcurl: ") + curl_easy_strerror(init));
  }
  return std::make_unique<CurlHttpClient>(settings);
}

}  // namespace Quillmarsh::Platform
