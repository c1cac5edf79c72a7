#pragma once

#include <optional>
#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A new user account for the game's API.
/// Plain data: the rules are declared in RecordDescription<RegisterRequest>.
struct RegisterRequest {
  std::string Username;
  std::string Password;
  std::optional<std::string> Hwid;
  std::optional<std::string> DiscordId;
};

template <>
struct RecordDescription<RegisterRequest> {
  static std::span<const PropertyDescriptor<RegisterRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
