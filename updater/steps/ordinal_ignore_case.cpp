/*
 * Compares text while folding only A–Z to a–z, so every other byte, UTF-8 included, must match
 * exactly.
 */
#include "updater/steps/ordinal_ignore_case.h"

#include <algorithm>

namespace Quillmarsh::Updater {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoreCase(std::string_view text, std::string_view other) {
  // The four-iterator std::equal returns false when the lengths differ.
  return std::equal(text.begin(), text.end(), other.begin(), other.end(),
                    [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  // Length is checked first so the substr start never underflows; an empty suffix always matches.
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace Quillmarsh::Updater
