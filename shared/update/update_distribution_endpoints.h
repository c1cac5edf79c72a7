#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quillmarsh::Shared::Update {

/// The release channels and the objects of the update distribution. Static
/// operations only; none of them raises.
class UpdateDistributionEndpoints {
 public:
  UpdateDistributionEndpoints() = delete;

  static constexpr std::string_view StableChannel = "stable";
  static constexpr std::string_view BetaChannel = "beta";
  static constexpr std::string_view StableManifestKey = "manifests/stable.json";
  static constexpr std::string_view BetaManifestKey = "manifests/beta.json";
  /// Scheme and host only: no path, no trailing "/".
  static constexpr std::string_view DefaultPublicBaseUrl = "https://updates.quillmarsh.example";

  /// "beta" in any ASCII case, white space around it allowed.
  static bool IsBetaChannel(const std::optional<std::string>& channel);
  /// The manifest of the beta channel, or of the stable one for any other name.
  static std::string BuildManifestUrl(const std::optional<std::string>& baseUrl,
                                      const std::optional<std::string>& channel);
  static std::string BuildObjectUrl(const std::optional<std::string>& baseUrl,
                                    const std::optional<std::string>& objectKey);
  /// Appends "t=" and the current Unix seconds so no cache answers the
  /// request; a blank or absent URL comes back unchanged.
  static std::optional<std::string> AppendCacheBust(const std::optional<std::string>& url);
};

}  // namespace Quillmarsh::Shared::Update
