// WinHTTP in asynchronous mode: every wait is one of ours, bounded by the
// request limit until the headers are in and by the stall bound afterwards;
// a wait that runs out closes the request handle, which cancels what WinHTTP
// still has pending.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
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
#include "platform/url_reference.h"

namespace Quillmarsh::Platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

/// The most of the body one WinHTTP read takes off the network.
constexpr DWORD kBlockSize = 256 * 1024;
/// What WinHTTP reports available when its own receive buffer is full (Wine's
/// holds 8 KiB and reports no more, however much the socket holds).
constexpr DWORD kFullReceiveBuffer = 8 * 1024;

std::string Describe(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + " seconds";
  }
  return std::to_string(duration.count()) + " ms";
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

/// The name of a WinHTTP error code, for a system without WinHTTP's message
/// table (Wine has none).
std::string_view WinHttpErrorName(DWORD code) {
  struct Name {
    DWORD Code;
    std::string_view Text;
  };
#define QUILL_WINHTTP_ERROR(name) \
  Name { ERROR_WINHTTP_##name, "ERROR_WINHTTP_" #name }
  constexpr Name kNames[] = {
      QUILL_WINHTTP_ERROR(TIMEOUT),
      QUILL_WINHTTP_ERROR(INTERNAL_ERROR),
      QUILL_WINHTTP_ERROR(INVALID_URL),
      QUILL_WINHTTP_ERROR(UNRECOGNIZED_SCHEME),
      QUILL_WINHTTP_ERROR(NAME_NOT_RESOLVED),
      QUILL_WINHTTP_ERROR(OPERATION_CANCELLED),
      QUILL_WINHTTP_ERROR(CANNOT_CONNECT),
      QUILL_WINHTTP_ERROR(CONNECTION_ERROR),
      QUILL_WINHTTP_ERROR(RESEND_REQUEST),
      QUILL_WINHTTP_ERROR(SECURE_CERT_DATE_INVALID),
      QUILL_WINHTTP_ERROR(SECURE_CERT_CN_INVALID),
      QUILL_WINHTTP_ERROR(CLIENT_AUTH_CERT_NEEDED),
      QUILL_WINHTTP_ERROR(SECURE_INVALID_CA),
      QUILL_WINHTTP_ERROR(SECURE_CERT_REV_FAILED),
      QUILL_WINHTTP_ERROR(HEADER_NOT_FOUND),
      QUILL_WINHTTP_ERROR(INVALID_SERVER_RESPONSE),
      QUILL_WINHTTP_ERROR(INVALID_HEADER),
      QUILL_WINHTTP_ERROR(REDIRECT_FAILED),
      QUILL_WINHTTP_ERROR(SECURE_CHANNEL_ERROR),
      QUILL_WINHTTP_ERROR(BAD_AUTO_PROXY_SCRIPT),
      QUILL_WINHTTP_ERROR(UNABLE_TO_DOWNLOAD_SCRIPT),
      QUILL_WINHTTP_ERROR(SECURE_INVALID_CERT),
      QUILL_WINHTTP_ERROR(SECURE_CERT_REVOKED),
      QUILL_WINHTTP_ERROR(SECURE_FAILURE),
      QUILL_WINHTTP_ERROR(AUTO_PROXY_SERVICE_ERROR),
      QUILL_WINHTTP_ERROR(SECURE_CERT_WRONG_USAGE),
      QUILL_WINHTTP_ERROR(AUTODETECTION_FAILED),
      QUILL_WINHTTP_ERROR(HEADER_COUNT_EXCEEDED),
      QUILL_WINHTTP_ERROR(HEADER_SIZE_OVERFLOW),
      QUILL_WINHTTP_ERROR(CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW),
      QUILL_WINHTTP_ERROR(RESPONSE_DRAIN_OVERFLOW),
      QUILL_WINHTTP_ERROR(SECURE_FAILURE_PROXY),
      QUILL_WINHTTP_ERROR(HTTP_PROTOCOL_MISMATCH),
  };
#undef QUILL_WINHTTP_ERROR
  for (const Name& name : kNames) {
    if (name.Code == code) {
      return name.Text;
    }
  }
  return {};
}

/// Windows' description of an error code: WinHTTP's own message table for
/// its codes, the system's for the rest.
std::string SystemMessage(DWORD code) {
  DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE module = nullptr;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    module = GetModuleHandleW(L"winhttp.dll");
    if (module != nullptr) {
      flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
  }
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    const std::string_view name = WinHttpErrorName(code);
    return "WinHTTP error " + std::to_string(code) +
           (name.empty() ? "" : " (" + std::string(name) + ")") + ".";
  }
  return Narrow(text);
}

/// The bytes of a header as the server sent them. WinHTTP widens each byte,
/// as ISO-8859-1 or by the ANSI code page (where 0x80 to 0x9F differ); both
/// are undone here, and anything else is taken as the UTF-16 it is.
std::string HeaderBytes(std::wstring_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const wchar_t c = value[i];
    if (c <= 0xFF) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    char narrow[8];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &value[i], 1, narrow,
                                      sizeof narrow, nullptr, &lossy);
    if (n == 1 && !lossy) {
      bytes.push_back(narrow[0]);
    } else {
      const std::size_t units = (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size()) ? 2 : 1;
      bytes += Narrow(value.substr(i, units));
      i += units - 1;
    }
  }
  return bytes;
}

/// The URL as UTF-16; a text that is not UTF-8 gets Windows' message.
std::wstring Widen(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) {
    throw HttpError("Invalid URL (an absolute http or https URL is required): " +
                    SystemMessage(GetLastError()));
  }
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      result.data(), size);
  return result;
}

[[noreturn]] void ThrowWinHttp(DWORD code) { throw HttpError(SystemMessage(code)); }

/// A WinHTTP handle that is closed with its owner.
class InternetHandle {
 public:
  InternetHandle() = default;
  ~InternetHandle() { Close(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HINTERNET get() const { return handle_; }
  void Reset(HINTERNET handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (handle_ != nullptr) {
      WinHttpCloseHandle(std::exchange(handle_, nullptr));
    }
  }

 private:
  HINTERNET handle_ = nullptr;
};

/// The WinHTTP session that every request of one client runs on, so pooled
/// connections carry over from one request to the next. Responses keep it
/// alive, whichever is released last.
class Session {
 public:
  Session() {
    // The automatic proxy follows the user's settings (Windows 8.1 on);
    // before that, the machine's default proxy.
    handle_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (handle_ == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
      handle_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (handle_ == nullptr) {
      ThrowWinHttp(GetLastError());
    }
  }
  ~Session() { WinHttpCloseHandle(handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

/// What a failed secure channel's flags say about the server's certificate.
std::string SecureFailureDetails(DWORD flags) {
  struct Flag {
    DWORD Bit;
    const char* Text;
  };
  constexpr Flag kFlags[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "the revocation check failed"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "the certificate is invalid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "the certificate has been revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "the certificate is not issued by a trusted root"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "the certificate is for another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "the certificate has expired or is not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the secure channel failed"},
  };
  std::string details;
  for (const Flag& flag : kFlags) {
    if (flags & flag.Bit) {
      details += details.empty() ? "" : ", ";
      details += flag.Text;
    }
  }
  return details;
}

/// The parts of an absolute http or https URL that a request needs.
struct Target {
  std::string Url;
  std::string Scheme;
  std::wstring Host;
  INTERNET_PORT Port = 0;
  std::wstring PathAndQuery;
};

/// Cracks url, or returns WinHTTP's error code.
DWORD Crack(const std::string& url, Target& target) {
  const std::wstring wide = Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return GetLastError();
  }
  if (parts.dwHostNameLength == 0) {
    return ERROR_WINHTTP_INVALID_URL;
  }
  target.Url = url;
  target.Scheme = parts.nScheme == INTERNET_SCHEME_HTTPS ? "https" : "http";
  target.Host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.Port = parts.nPort;
  target.PathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.PathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // The fragment is the client's own; it is not sent.
  target.PathAndQuery.erase(std::min(target.PathAndQuery.find(L'#'), target.PathAndQuery.size()));
  if (target.PathAndQuery.empty()) {
    target.PathAndQuery = L"/";
  }
  return ERROR_SUCCESS;
}

/// What the callbacks of one request handle report, and the buffer its reads
/// land in. The handle holds a share of it until WinHTTP closes the handle, so
/// an operation that is given up on may still complete into it safely.
struct Completion {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Done = false;
  DWORD Error = ERROR_SUCCESS;
  DWORD Bytes = 0;
  DWORD SecureFlags = 0;
  std::vector<std::byte> Buffer;
};

/// One request handle. Only one operation is outstanding at a time: sending
/// with the wait for the headers, the wait for body data, or one read of
/// data already there.
class Request {
 public:
  Request(const Session& session, const Target& target, std::chrono::milliseconds headerLimit)
      : state_(std::make_shared<Completion>()) {
    connect_.Reset(WinHttpConnect(session.get(), target.Host.c_str(), target.Port, 0));
    if (connect_.get() == nullptr) {
      ThrowWinHttp(GetLastError());
    }
    request_.Reset(WinHttpOpenRequest(connect_.get(), L"GET", target.PathAndQuery.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      target.Scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
    if (request_.get() == nullptr) {
      ThrowWinHttp(GetLastError());
    }
    if (WinHttpSetStatusCallback(request_.get(), &Request::OnStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_HANDLES |
                                     WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      ThrowWinHttp(GetLastError());
    }
    auto* share = new std::shared_ptr<Completion>(state_);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(share);
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
      const DWORD error = GetLastError();
      delete share;
      ThrowWinHttp(error);
    }
    // Redirects are followed by the client itself, which checks every hop;
    // no cookie store, as on every platform.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    SetOption(WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    // WinHTTP's own limits would cut in before ours (30 seconds for a
    // receive); the waits here bound each phase instead.
    if (!WinHttpSetTimeouts(request_.get(), 0, 0, 0, 0)) {
      ThrowWinHttp(GetLastError());
    }
    const auto slack = headerLimit + std::chrono::seconds(1);
    DWORD responseTimeout = static_cast<DWORD>(
        std::clamp<std::int64_t>(slack.count(), 1, std::numeric_limits<DWORD>::max() - 1));
    SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof responseTimeout);
  }

  ~Request() { request_.Close(); }

  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  /// Sends the request and waits for the final response's headers.
  void SendAndAwaitHeaders(SteadyClock::time_point deadline, std::chrono::milliseconds limit) {
    Begin();
    if (!WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      ThrowWinHttp(GetLastError());
    }
    if (!Await(deadline)) {
      request_.Close();
      throw HttpError("The request timed out: no response within " + Describe(limit) + ".");
    }
    if (error_ != ERROR_SUCCESS) {
      std::string message = SystemMessage(error_);
      if (error_ == ERROR_WINHTTP_SECURE_FAILURE) {
        if (const std::string details = SecureFailureDetails(secureFlags_); !details.empty()) {
          message += " (" + details + ")";
        }
      }
      throw HttpError(message);
    }
  }

  /// Reads at most buffer.size() bytes; 0 at the end of the body. The body
  /// comes off the network in blocks of up to kBlockSize and is handed out
  /// from there: every WinHTTP operation costs a round trip through its
  /// worker threads, which at the caller's chunk size would set the pace.
  std::size_t Read(std::span<std::byte> buffer, std::chrono::milliseconds stallTimeout) {
    if (!failure_.empty()) {
      throw HttpError(failure_);
    }
    if (buffer.empty()) {
      return 0;
    }
    if (pendingSize_ == 0 && !FillBlock(stallTimeout)) {
      return 0;
    }
    const std::size_t n = std::min(buffer.size(), pendingSize_);
    std::copy_n(state_->Buffer.data() + pendingOffset_, n, buffer.data());
    pendingOffset_ += n;
    pendingSize_ -= n;
    return n;
  }

  int StatusCode() const {
    DWORD code = 0;
    DWORD size = sizeof code;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
      return 0;
    }
    return static_cast<int>(code);
  }

  std::string Header(DWORD query) const {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
      return {};
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                             &size, WINHTTP_NO_HEADER_INDEX)) {
      return {};
    }
    value.resize(size / sizeof(wchar_t));
    return HeaderBytes(value);
  }

  std::optional<std::int64_t> ContentLength() const {
    // A framed body's length is the framing's, whatever the header says.
    if (!Header(WINHTTP_QUERY_TRANSFER_ENCODING).empty()) {
      return std::nullopt;
    }
    const std::string text = Header(WINHTTP_QUERY_CONTENT_LENGTH);
    if (text.empty() || text.size() > 18) {
      return std::nullopt;
    }
    std::int64_t length = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + (c - '0');
    }
    return length;
  }

 private:
  void SetOption(DWORD option, void* value, DWORD size) {
    if (!WinHttpSetOption(request_.get(), option, value, size)) {
      ThrowWinHttp(GetLastError());
    }
  }

  /// Reads the next block of the body into the buffer; false at its end.
  bool FillBlock(std::chrono::milliseconds stallTimeout) {
    if (ended_) {
      return false;
    }
    // Waiting for data first tells how much has arrived, and makes that wait
    // the one operation that a stall of a trickling body leaves outstanding.
    Begin();
    if (!WinHttpQueryDataAvailable(request_.get(), nullptr)) {
      Fail(SystemMessage(GetLastError()));
    }
    AwaitBodyOperation(stallTimeout);
    if (bytes_ == 0) {
      ended_ = true;
      // A connection that closes early ends a body without framing of its
      // own just like a complete one; the announced length tells them apart.
      if (const auto length = ContentLength(); length && received_ < *length) {
        Fail("The connection closed before the end of the response body: " +
             std::to_string(*length - received_) + " of " + std::to_string(*length) +
             " bytes missing.");
      }
      return false;
    }
    // A WinHTTP read completes only once it has filled its buffer or the body
    // has ended. So a block is read only while the body streams in faster
    // than it is taken (a full receive buffer reported): such a read waits
    // a moment for the rest of its block. A body that trickles is read as
    // far as it has arrived, so that its bytes are handed out as they come
    // and the stall bound still counts from the last byte.
    DWORD wanted = std::min<DWORD>(bytes_, kBlockSize);
    if (bytes_ >= kFullReceiveBuffer) {
      wanted = kBlockSize;
      if (const auto length = ContentLength(); length && *length - received_ < wanted) {
        wanted = static_cast<DWORD>(std::max<std::int64_t>(*length - received_, bytes_));
      }
    }
    if (state_->Buffer.size() < wanted) {
      state_->Buffer.resize(wanted);
    }
    Begin();
    if (!WinHttpReadData(request_.get(), state_->Buffer.data(), wanted, nullptr)) {
      Fail(SystemMessage(GetLastError()));
    }
    AwaitBodyOperation(stallTimeout);
    pendingOffset_ = 0;
    pendingSize_ = std::min<std::size_t>(bytes_, wanted);
    received_ += static_cast<std::int64_t>(pendingSize_);
    if (pendingSize_ == 0) {
      ended_ = true;
      return false;
    }
    return true;
  }

  /// Waits for the body operation just begun; a stall or its error ends the
  /// body.
  void AwaitBodyOperation(std::chrono::milliseconds stallTimeout) {
    if (!Await(SteadyClock::now() + stallTimeout)) {
      request_.Close();
      Fail("The response body stalled: no data arrived for " + Describe(stallTimeout) + ".");
    }
    if (error_ != ERROR_SUCCESS) {
      Fail(SystemMessage(error_));
    }
  }

  [[noreturn]] void Fail(std::string message) {
    failure_ = std::move(message);
    throw HttpError(failure_);
  }

  void Begin() {
    std::lock_guard lock(state_->Mutex);
    state_->Done = false;
    state_->Error = ERROR_SUCCESS;
    state_->Bytes = 0;
  }

  /// Waits for the outstanding operation and takes its outcome; false when
  /// the deadline came first.
  bool Await(SteadyClock::time_point deadline) {
    std::unique_lock lock(state_->Mutex);
    if (!state_->Changed.wait_until(lock, deadline, [this] { return state_->Done; })) {
      return false;
    }
    error_ = state_->Error;
    bytes_ = state_->Bytes;
    secureFlags_ = state_->SecureFlags;
    return true;
  }

  static void Complete(Completion& state, DWORD error, DWORD bytes = 0) {
    std::lock_guard lock(state.Mutex);
    if (state.Done) {
      return;
    }
    state.Done = true;
    state.Error = error;
    state.Bytes = bytes;
    state.Changed.notify_all();
  }

  static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* info,
                                DWORD length) {
    auto* share = reinterpret_cast<std::shared_ptr<Completion>*>(context);
    if (share == nullptr) {
      return;
    }
    Completion& state = **share;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(handle, nullptr)) {
          Complete(state, GetLastError());
        }
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        Complete(state, ERROR_SUCCESS);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        Complete(state, ERROR_SUCCESS, info != nullptr ? *static_cast<const DWORD*>(info) : 0);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        Complete(state, ERROR_SUCCESS, length);
        break;
      case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info != nullptr && length >= sizeof(DWORD)) {
          std::lock_guard lock(state.Mutex);
          state.SecureFlags = *static_cast<const DWORD*>(info);
        }
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        Complete(state, static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        delete share;
        break;
      default:
        break;
    }
  }

  std::shared_ptr<Completion> state_;
  InternetHandle connect_;
  InternetHandle request_;

  // The outcome of the latest operation, taken by Await.
  DWORD error_ = ERROR_SUCCESS;
  DWORD bytes_ = 0;
  DWORD secureFlags_ = 0;

  // What the latest block holds that is not yet handed out, in the
  // completion's buffer.
  std::size_t pendingOffset_ = 0;
  std::size_t pendingSize_ = 0;

  std::int64_t received_ = 0;
  bool ended_ = false;
  std::string failure_;
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

class WinHttpResponse final : public HttpResponse {
 public:
  WinHttpResponse(std::shared_ptr<Session> session, std::unique_ptr<Request> request,
                  std::chrono::milliseconds stallTimeout)
      : session_(std::move(session)),
        request_(std::move(request)),
        stallTimeout_(stallTimeout),
        status_(request_->StatusCode()),
        reason_(request_->Header(WINHTTP_QUERY_STATUS_TEXT)),
        contentType_(request_->Header(WINHTTP_QUERY_CONTENT_TYPE)),
        contentLength_(request_->ContentLength()) {}

  int StatusCode() const override { return status_; }

  std::string ReasonPhrase() const override {
    // HTTP/2 carries no phrase, and an HTTP/1 server may leave it out.
    if (TrimBlanks(reason_).empty()) {
      return std::string(StandardReasonPhrase(status_));
    }
    return std::string(TrimBlanks(reason_));
  }

  std::optional<std::int64_t> ContentLength() const override { return contentLength_; }

  std::size_t Read(std::span<std::byte> buffer) override {
    return request_->Read(buffer, stallTimeout_);
  }

  std::string ReadAsString() override {
    std::string body;
    std::byte buffer[16384];
    while (const std::size_t n = Read(buffer)) {
      body.append(reinterpret_cast<const char*>(buffer), n);
    }
    return DecodeHttpText(body, contentType_);
  }

 private:
  std::shared_ptr<Session> session_;
  std::unique_ptr<Request> request_;
  std::chrono::milliseconds stallTimeout_;
  int status_;
  std::string reason_;
  std::string contentType_;
  std::optional<std::int64_t> contentLength_;
};

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(const HttpClientSettings& settings) : settings_(settings) {}

  std::unique_ptr<HttpResponse> Get(const std::string& requested) override {
    const auto deadline = SteadyClock::now() + settings_.RequestTimeout;

    const std::string url = NormalizeRequestUrl(requested);
    std::string scheme = UrlScheme(url);
    if (!scheme.empty() && scheme != "http" && scheme != "https") {
      throw HttpError("Only http and https URLs are supported, not '" + scheme + "'.");
    }
    Target target;
    if (const DWORD error = Crack(url, target); error != ERROR_SUCCESS) {
      throw HttpError("Invalid URL (an absolute http or https URL is required): " +
                      SystemMessage(error));
    }
    scheme = target.Scheme;

    std::shared_ptr<Session> session = SessionHandle();
    for (int redirects = 0;; ++redirects) {
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      auto request = std::make_unique<Request>(*session, target, remaining);
      request->SendAndAwaitHeaders(deadline, settings_.RequestTimeout);
      const int status = request->StatusCode();
      const std::string location = request->Header(WINHTTP_QUERY_LOCATION);
      if (!IsFollowedRedirect(status) || location.empty()) {
        return std::make_unique<WinHttpResponse>(session, std::move(request),
                                                 settings_.StallTimeout);
      }
      request.reset();
      CheckRedirectCount(redirects);
      const std::string next = ResolveUrlReference(target.Url, NormalizeRequestUrl(location));
      const std::string nextScheme = UrlScheme(next);
      CheckRedirect(scheme, nextScheme);
      if (const DWORD error = Crack(next, target); error != ERROR_SUCCESS) {
        throw HttpError("The server redirected to an invalid URL: " + SystemMessage(error));
      }
      scheme = nextScheme;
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
  return std::make_unique<WinHttpClient>(settings);
}

}  // namespace Quillmarsh::Platform
