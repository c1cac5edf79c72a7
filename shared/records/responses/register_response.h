#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// The user a registration created.
struct RegisterResponse {
  std::int32_t UserId = 0;
  std::optional<std::string> Username = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
