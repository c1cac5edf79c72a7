/*
 * Prepares a URL or relative reference for sending. It trims ASCII blanks and copies any scheme
 * and authority unchanged. Every later byte that MustEscape marks is percent-encoded, as is each
 * '%' not followed by two hex digits.
 */
#include "platform/request_url.h"

#include "shared/text/ascii.h"

namespace Quillmarsh::Platform {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Neither reserved nor unreserved: no URL may hold these bytes as they are.
bool MustEscape(unsigned char c) {
  // Control bytes, space, DEL and every byte above it are caught here, so each UTF-8 byte of a
  // non-ASCII character is escaped one by one.
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

/// Where the authority ("//host:port") ends, or 0 when the text has none:
/// after an optional "scheme:" the text must go on with "//".
std::size_t AuthorityEnd(std::string_view url) {
  std::size_t at = 0;
  if (!url.empty() && IsAsciiLetter(url[0])) {
    std::size_t i = 1;
    while (i < url.size() && (IsAsciiLetter(url[i]) || (url[i] >= '0' && url[i] <= '9') ||
                              url[i] == '+' || url[i] == '-' || url[i] == '.')) {
      ++i;
    }
    // Without a ':' after the scheme letters, "at" stays 0, so a text such as "//h/p" still counts
    // as having an authority.
    if (i < url.size() && url[i] == ':') at = i + 1;
  }
  if (url.substr(at, 2) != "//") return 0;
  const std::size_t end = url.find_first_of("/?#", at + 2);
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string NormalizeRequestUrl(std::string_view url) {
  url = Shared::Text::TrimAscii(url);

  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t authorityEnd = AuthorityEnd(url);
  std::string out(url.substr(0, authorityEnd));
  out.reserve(url.size());
  for (std::size_t i = authorityEnd; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // A "%41" that is complete is kept as is, while "%zz" or a "%4" at the end turns its '%' into
    // "%25".
    const bool escape =
        c == '%' ? !(i + 2 < url.size() && IsHexDigit(url[i + 1]) && IsHexDigit(url[i + 2]))
                 : MustEscape(c);
    if (escape) {
      out.push_back('%');
      // High nibble first: a space 0x20 becomes "%20" and the byte 0xC3 becomes "%C3".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace Quillmarsh::Platform
