#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Responses {

/// The outcome of a hardware identifier check and the message that goes with it.
struct VerifyHWIDResponse {
  bool IsValid = false;
  std::optional<std::string> Message = std::string();
};

}  // namespace Quillmarsh::Shared::Responses
