/*
 * Resolves URI references. Split cuts text into scheme, authority, path, query and fragment.
 * ResolveUrlReference takes each target part from the reference or from the base, building the
 * path with Merge and RemoveDotSegments, and Compose joins the parts back together. Absent parts
 * stay absent, so a "?" or "#" with nothing after it survives the round trip.
 */
#include "platform/url_reference.h"

#include <optional>

#include "shared/text/ascii.h"

namespace Quillmarsh::Platform {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeChar(char c) {
  return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/// The five components of a URI reference; an absent component differs from
/// an empty one ("http://h/p?" has an empty query, "http://h/p" none).
struct Components {
  std::optional<std::string> Scheme;
  std::optional<std::string> Authority;
  std::string Path;
  std::optional<std::string> Query;
  std::optional<std::string> Fragment;
};

// The scheme is a letter followed by letters, digits, '+', '-' or '.' up to the first ':'. "a/b:c"
// has none, because '/' ends the scan first, and neither has a text with no ':'.
std::optional<std::size_t> SchemeLength(std::string_view text) {
  if (text.empty() || !IsAlpha(text.front())) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == ':') {
      return i;
    }
    if (!IsSchemeChar(text[i])) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Components Split(std::string_view text) {
  Components parts;
  if (const auto length = SchemeLength(text)) {
    parts.Scheme = std::string(text.substr(0, *length));
    text.remove_prefix(*length + 1);
  }
  // The fragment is cut off before the query, so a '?' after '#' stays inside the fragment.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.Fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    parts.Query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    // The authority runs to the first '/' of what remains once query and fragment are gone;
    // "//h?q" gives authority "h", an empty path and query "q".
    const std::size_t slash = text.find('/');
    parts.Authority = std::string(text.substr(0, slash));
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  parts.Path = std::string(text);
  return parts;
}

// Each step either drops a dot segment or moves one segment, with its leading '/', to the output.
// Example "/a/b/../c": "/a" and "/b" go out, "/../c" becomes "/c" and erases "/b", then "/c" goes
// out, giving "/a/c".
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', 1);
      const std::string_view segment = input.substr(0, next);
      output += segment;
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

std::string Merge(const Components& base, std::string_view referencePath) {
  if (base.Authority && base.Path.empty()) {
    return "/" + std::string(referencePath);
  }
  const std::size_t slash = base.Path.rfind('/');
  if (slash == std::string::npos) {
    return std::string(referencePath);
  }
  // Everything up to and including the base's last '/' is kept: base path "/a/b" with "c" gives
  // "/a/c".
  return base.Path.substr(0, slash + 1) + std::string(referencePath);
}

std::string Compose(const Components& parts) {
  std::string text;
  // Only present parts add their delimiters, so an empty but present query still writes "?".
  if (parts.Scheme) text += *parts.Scheme + ":";
  if (parts.Authority) text += "//" + *parts.Authority;
  text += parts.Path;
  if (parts.Query) text += "?" + *parts.Query;
  if (parts.Fragment) text += "#" + *parts.Fragment;
  return text;
}

}  // namespace

std::string UrlScheme(std::string_view url) {
  const auto length = SchemeLength(url);
  if (!length) {
    return {};
  }
  return Shared::Text::ToAsciiLower(url.substr(0, *length));
}

std::string ResolveUrlReference(std::string_view base, std::string_view reference) {
  const Components b = Split(base);
  const Components r = Split(reference);
  Components t;
  if (r.Scheme) {
    t.Scheme = r.Scheme;
    t.Authority = r.Authority;
    t.Path = RemoveDotSegments(r.Path);
    t.Query = r.Query;
  } else {
    t.Scheme = b.Scheme;
    if (r.Authority) {
      t.Authority = r.Authority;
      t.Path = RemoveDotSegments(r.Path);
      t.Query = r.Query;
    } else {
      t.Authority = b.Authority;
      if (r.Path.empty()) {
        t.Path = b.Path;
        t.Query = r.Query ? r.Query : b.Query;
      } else {
        t.Path = RemoveDotSegments(r.Path.starts_with('/') ? r.Path : Merge(b, r.Path));
        t.Query = r.Query;
      }
    }
  }
  // The fragment always comes from the reference; the base's fragment is never carried over.
  t.Fragment = r.Fragment;
  return Compose(t);
}

}  // namespace Quillmarsh::Platform
