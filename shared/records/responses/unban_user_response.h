#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// The user a ban was lifted from.
struct UnbanUserResponse {
  std::int32_t UserId = 0;
  std::optional<std::string> Username = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
