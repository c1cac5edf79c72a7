#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// The user a ban applied to.
struct BanUserResponse {
  std::int32_t UserId = 0;
  std::optional<std::string> Username = std::string();
  std::optional<std::string> Reason = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
