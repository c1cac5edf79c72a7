#include "platform/http_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/http_client.h"

namespace Quillmarsh::Platform {

namespace {

struct Encoding {
  const char* IconvName;
  std::string_view Bom;
  std::size_t UnitSize;  // bytes skipped past an ill-formed sequence
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf32LeBom{"\xFF\xFE\x00\x00", 4};
constexpr std::string_view kUtf32BeBom{"\x00\x00\xFE\xFF", 4};

constexpr Encoding kUtf8{"UTF-8", kUtf8Bom, 1};
constexpr Encoding kUtf16Le{"UTF-16LE", kUtf16LeBom, 2};
constexpr Encoding kUtf16Be{"UTF-16BE", kUtf16BeBom, 2};
constexpr Encoding kUtf32Le{"UTF-32LE", kUtf32LeBom, 4};
constexpr Encoding kUtf32Be{"UTF-32BE", kUtf32BeBom, 4};
constexpr Encoding kAscii{"ASCII", {}, 1};
constexpr Encoding kLatin1{"ISO-8859-1", {}, 1};

struct NamedEncoding {
  std::string_view Name;
  const Encoding* Value;
};

// Unmarked "utf-16" and "utf-32" are little-endian, as Windows peers send them.
constexpr NamedEncoding kCharsets[] = {
    {"utf-8", &kUtf8},          {"utf8", &kUtf8},         {"utf-16", &kUtf16Le},
    {"utf-16le", &kUtf16Le},    {"unicode", &kUtf16Le},   {"utf-16be", &kUtf16Be},
    {"unicodefffe", &kUtf16Be}, {"utf-32", &kUtf32Le},    {"utf-32le", &kUtf32Le},
    {"utf-32be", &kUtf32Be},    {"us-ascii", &kAscii},    {"ascii", &kAscii},
    {"iso-8859-1", &kLatin1},   {"iso_8859-1", &kLatin1}, {"iso8859-1", &kLatin1},
    {"latin1", &kLatin1},       {"l1", &kLatin1},
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

/// The charset parameter of a Content-Type value, unquoted; empty when none.
std::string_view CharsetOf(std::string_view contentType) {
  std::size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = contentType.substr(pos + 1);
    const std::size_t end = rest.find(';');
    std::string_view param = Trim(rest.substr(0, end));
    pos = end == std::string_view::npos ? end : pos + 1 + end;
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos || Lower(Trim(param.substr(0, eq))) != "charset") {
      continue;
    }
    std::string_view value = Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = Trim(value.substr(1, value.size() - 2));
    }
    return value;
  }
  return {};
}

const Encoding& EncodingFor(std::string_view charset) {
  const std::string name = Lower(charset);
  for (const auto& entry : kCharsets) {
    if (entry.Name == name) {
      return *entry.Value;
    }
  }
  throw HttpError("The character set '" + std::string(charset) +
                  "' named by the response's Content-Type is not supported.");
}

const Encoding& EncodingByBom(std::string_view body) {
  // The UTF-32 LE mark begins with the UTF-16 LE one, so it is tested first.
  for (const Encoding* e : {&kUtf8, &kUtf32Le, &kUtf16Le, &kUtf16Be, &kUtf32Be}) {
    if (body.starts_with(e->Bom)) {
      return *e;
    }
  }
  return kUtf8;
}

class Iconv {
 public:
  explicit Iconv(const char* from) : handle_(iconv_open("UTF-8", from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::system_error(errno, std::generic_category(),
                              std::string("cannot convert from ") + from);
    }
  }
  ~Iconv() { iconv_close(handle_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

std::string Convert(std::string_view in, const Encoding& encoding) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  Iconv cd(encoding.IconvName);
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  std::array<char, 4096> chunk;
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = chunk.data();
    std::size_t dstLeft = chunk.size();
    const std::size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
    out.append(chunk.data(), dst);
    if (rc != static_cast<std::size_t>(-1)) {
      continue;
    }
    if (errno == E2BIG) {
      continue;
    }
    if (errno == EILSEQ) {
      out += kReplacement;
      const std::size_t skip = std::min(encoding.UnitSize, srcLeft);
      src += skip;
      srcLeft -= skip;
    } else if (errno == EINVAL) {  // a sequence cut off by the end of the body
      out += kReplacement;
      break;
    } else {
      throw std::system_error(errno, std::generic_category(), "cannot decode the response body");
    }
  }
  return out;
}

}  // namespace

std::string DecodeHttpText(std::string_view body, std::string_view contentType) {
  const std::string_view charset = CharsetOf(contentType);
  const Encoding& encoding = charset.empty() ? EncodingByBom(body) : EncodingFor(charset);
  if (!encoding.Bom.empty() && body.starts_with(encoding.Bom)) {
    body.remove_prefix(encoding.Bom.size());
  }
  return Convert(body, encoding);
}

}  // namespace Quillmarsh::Platform
