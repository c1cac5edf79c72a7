#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Text {

// Letter case and blanks of the ASCII range alone, byte by byte, the same
// under every locale (<cctype> follows the process's C locale). For what is
// ASCII by its nature: protocol tokens, header names, file extensions, fixed
// file names, y/n answers. Bytes outside A-Z are never changed, so UTF-8 text
// passes through whole.

/// c with A-Z mapped to a-z; every other byte as it is.
constexpr char ToAsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// text with A-Z mapped to a-z; every other byte as it is.
inline std::string ToAsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToAsciiLower(c);
  return lower;
}

/// True when a and b have the same length and differ at most in the case of
/// ASCII letters.
constexpr bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToAsciiLower(a[i]) != ToAsciiLower(b[i])) return false;
  }
  return true;
}

constexpr bool StartsWithAsciiIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsAsciiIgnoreCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithAsciiIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsAsciiIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

/// The blanks of isspace in the "C" locale: space, tab, line feed, vertical
/// tab, form feed, carriage return. A caller with a narrower rule (HTTP's
/// space and tab) passes its own set.
inline constexpr std::string_view AsciiSpaces = " \t\n\v\f\r";

/// text without the bytes of blanks at its start.
constexpr std::string_view TrimAsciiStart(std::string_view text,
                                          std::string_view blanks = AsciiSpaces) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

/// text without the bytes of blanks at its end.
constexpr std::string_view TrimAsciiEnd(std::string_view text,
                                        std::string_view blanks = AsciiSpaces) {
  const std::size_t last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

/// text without the bytes of blanks at either end.
constexpr std::string_view TrimAscii(std::string_view text, std::string_view blanks = AsciiSpaces) {
  return TrimAsciiEnd(TrimAsciiStart(text, blanks), blanks);
}

/// True when text is empty or holds bytes of blanks only.
constexpr bool IsAsciiBlank(std::string_view text, std::string_view blanks = AsciiSpaces) {
  return text.find_first_not_of(blanks) == std::string_view::npos;
}

}  // namespace Quillmarsh::Shared::Text
