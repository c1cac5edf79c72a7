#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A moderator's request to ban one user, named by any of `UserId`,
/// `Username` and `DiscordId`, for a reason that must be given.
/// Plain data: the rules are declared in RecordDescription<BanUserRequest>.
struct BanUserRequest {
  std::optional<std::int32_t> UserId;
  std::optional<std::string> Username;
  std::optional<std::string> DiscordId;
  std::string Reason;
};

template <>
struct RecordDescription<BanUserRequest> {
  static std::span<const PropertyDescriptor<BanUserRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
