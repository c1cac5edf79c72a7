#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Requests {

/// Credentials of a login. Each text may be absent; a new request holds four empty texts.
struct LoginRequest {
  std::optional<std::string> Username = std::string();
  std::optional<std::string> Password = std::string();
  std::optional<std::string> Hwid = std::string();
  std::optional<std::string> VersionHash = std::string();
};

}  // namespace Quillmarsh::Shared::Requests
