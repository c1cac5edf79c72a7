#include "platform/http_text.h"

#include <cstdint>

#include "platform/http_client.h"
#include "shared/text/ascii.h"
#include "shared/text/utf8.h"

namespace Quillmarsh::Platform {

namespace {

enum class Form { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Ascii, Latin1 };

struct Encoding {
  Form Kind;
  std::string_view Bom;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf32LeBom{"\xFF\xFE\x00\x00", 4};
constexpr std::string_view kUtf32BeBom{"\x00\x00\xFE\xFF", 4};

constexpr Encoding kUtf8{Form::Utf8, kUtf8Bom};
constexpr Encoding kUtf16Le{Form::Utf16Le, kUtf16LeBom};
constexpr Encoding kUtf16Be{Form::Utf16Be, kUtf16BeBom};
constexpr Encoding kUtf32Le{Form::Utf32Le, kUtf32LeBom};
constexpr Encoding kUtf32Be{Form::Utf32Be, kUtf32BeBom};
constexpr Encoding kAscii{Form::Ascii, {}};
constexpr Encoding kLatin1{Form::Latin1, {}};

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

/// The optional white space HTTP allows around a parameter and its parts.
constexpr std::string_view kOptionalWhiteSpace = " \t";

std::string_view Trim(std::string_view s) {
  return Shared::Text::TrimAscii(s, kOptionalWhiteSpace);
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
    if (eq == std::string_view::npos ||
        !Shared::Text::EqualsAsciiIgnoreCase(Trim(param.substr(0, eq)), "charset")) {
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
  const std::string name = Shared::Text::ToAsciiLower(charset);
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

constexpr char32_t kReplacement = U'\uFFFD';

std::uint32_t Unit(std::string_view in, std::size_t at, std::size_t size, bool bigEndian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(in[at + (bigEndian ? i : size - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

bool IsHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A surrogate pair makes one character; a surrogate without its partner is
// ill-formed and stands as U+FFFD, so is an odd byte at the end.
std::string DecodeUtf16(std::string_view in, bool bigEndian) {
  using Quillmarsh::Shared::Text::AppendUtf8;
  std::string out;
  out.reserve(in.size());
  std::size_t at = 0;
  for (; at + 2 <= in.size(); at += 2) {
    const std::uint32_t unit = Unit(in, at, 2, bigEndian);
    if (IsHighSurrogate(unit) && at + 4 <= in.size()) {
      const std::uint32_t next = Unit(in, at + 2, 2, bigEndian);
      if (IsLowSurrogate(next)) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        at += 2;
        continue;
      }
    }
    // AppendUtf8 gives U+FFFD for a surrogate standing alone.
    AppendUtf8(out, unit);
  }
  if (at < in.size()) AppendUtf8(out, kReplacement);
  return out;
}

// A surrogate or a value beyond U+10FFFF is no character: U+FFFD, as is a
// last unit cut short.
std::string DecodeUtf32(std::string_view in, bool bigEndian) {
  using Quillmarsh::Shared::Text::AppendUtf8;
  std::string out;
  out.reserve(in.size());
  std::size_t at = 0;
  for (; at + 4 <= in.size(); at += 4) AppendUtf8(out, Unit(in, at, 4, bigEndian));
  if (at < in.size()) AppendUtf8(out, kReplacement);
  return out;
}

// US-ASCII has no byte above 0x7F, ISO-8859-1 maps each byte to the code
// point of its value.
std::string DecodeSingleByte(std::string_view in, bool latin1) {
  std::string out;
  out.reserve(in.size());
  for (const char c : in) {
    const auto byte = static_cast<unsigned char>(c);
    Quillmarsh::Shared::Text::AppendUtf8(out, byte < 0x80 || latin1 ? byte : kReplacement);
  }
  return out;
}

std::string Convert(std::string_view in, const Encoding& encoding) {
  switch (encoding.Kind) {
    case Form::Utf8:
      return Quillmarsh::Shared::Text::ToValidUtf8(in);
    case Form::Utf16Le:
      return DecodeUtf16(in, false);
    case Form::Utf16Be:
      return DecodeUtf16(in, true);
    case Form::Utf32Le:
      return DecodeUtf32(in, false);
    case Form::Utf32Be:
      return DecodeUtf32(in, true);
    case Form::Ascii:
      return DecodeSingleByte(in, false);
    case Form::Latin1:
      return DecodeSingleByte(in, true);
  }
  return {};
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
