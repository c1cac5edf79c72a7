#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// One published update as the manifest document describes it. Each text may
/// be absent (a JSON null or a MessagePack nil); a new record holds five empty
/// texts. Nothing validates or normalises the values.
struct UpdateManifest {
  std::optional<std::string> Version = std::string();
  std::optional<std::string> DownloadUrl = std::string();
  std::optional<std::string> Sha256Hash = std::string();
  std::optional<std::string> ReleaseNotes = std::string();
  std::optional<std::string> MinimumVersion = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
