/*
 * Builds the update distribution's URLs from an optional base URL and object key. An absent or
 * blank base falls back to the default base. The channel name is matched loosely, and any name
 * other than beta selects the stable manifest.
 */
#include "shared/update/update_distribution_endpoints.h"

#include <chrono>

#include "shared/text/ascii.h"
#include "shared/text/white_space.h"

namespace Quillmarsh::Shared::Update {
namespace {

// An absent string reads as empty, so trimming and the default base apply to it the same way.
std::string_view OrEmpty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

bool UpdateDistributionEndpoints::IsBetaChannel(const std::optional<std::string>& channel) {
  if (!channel) return false;
  // Trims Unicode white space first, then compares without ASCII case, so " Beta " matches.
  return Text::EqualsAsciiIgnoreCase(Text::TrimWhiteSpace(*channel), BetaChannel);
}

std::string UpdateDistributionEndpoints::BuildManifestUrl(
    const std::optional<std::string>& baseUrl, const std::optional<std::string>& channel) {
  const std::string_view key = IsBetaChannel(channel) ? BetaManifestKey : StableManifestKey;
  return BuildObjectUrl(baseUrl, std::string(key));
}

std::string UpdateDistributionEndpoints::BuildObjectUrl(
    const std::optional<std::string>& baseUrl, const std::optional<std::string>& objectKey) {
  std::string_view base = Text::TrimWhiteSpace(OrEmpty(baseUrl));
  if (base.empty()) base = DefaultPublicBaseUrl;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);

  std::string_view key = OrEmpty(objectKey);
  while (!key.empty() && key.front() == '/') key.remove_prefix(1);

  std::string url;
  url.reserve(base.size() + 1 + key.size());
  url.append(base).append("/").append(key);
  return url;
}

std::optional<std::string> UpdateDistributionEndpoints::AppendCacheBust(
    const std::optional<std::string>& url) {
  if (!url || Text::IsBlank(*url)) return url;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // Uses "&" when the URL already has a query, so "u?a=1" becomes "u?a=1&t=" followed by the
  // seconds.
  const char* separator = url->find('?') != std::string::npos ? "&" : "?";
  return *url + separator + "t=" + std::to_string(seconds);
}

}  // namespace Quillmarsh::Shared::Update
