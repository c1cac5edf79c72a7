#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"
#include "shared/records/date_time.h"

namespace Quillmarsh::Shared::Responses {

/// What a login hands out. The token starts absent and the expiry at 0001-01-01 00:00:00 of
/// unspecified kind.
struct LoginResponse {
  std::optional<std::string> Token;
  DateTime Expires;
};

}  // namespace Quillmarsh::Shared::Responses
