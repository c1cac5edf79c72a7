#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A moderator's request to set a new password for one user, named by any of
/// `UserId`, `Username` and `DiscordId`.
/// Plain data: the rules are declared in RecordDescription<ResetPasswordRequest>.
struct ResetPasswordRequest {
  std::optional<std::int32_t> UserId;
  std::optional<std::string> Username;
  std::optional<std::string> DiscordId;
  std::string NewPassword;
};

template <>
struct RecordDescription<ResetPasswordRequest> {
  static std::span<const PropertyDescriptor<ResetPasswordRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
