#pragma once

#include <optional>
#include <string>

#include "shared/formatters/message_pack_library.h"

namespace Quillmarsh::Shared::Requests {

/// The account a registration asks for; a new request holds two empty texts.
struct RegisterRequest {
  std::optional<std::string> Username = std::string();
  std::optional<std::string> Password = std::string();
};

}  // namespace Quillmarsh::Shared::Requests
