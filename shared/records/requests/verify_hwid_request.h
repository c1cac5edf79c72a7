#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Requests {

/// A hardware identifier to verify; empty text when new.
struct VerifyHWIDRequest {
  std::optional<std::string> Hwid = std::string();
};

}  // namespace Quillmarsh::Shared::Requests
