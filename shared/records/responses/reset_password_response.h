#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// The user whose password was reset.
struct ResetPasswordResponse {
  std::int32_t UserId = 0;
  std::optional<std::string> Username = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
