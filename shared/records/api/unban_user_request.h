#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A moderator's request to lift the ban of one user, named by any of
/// `UserId`, `Username` and `DiscordId`; none of them is required.
/// Plain data: the rules are declared in RecordDescription<UnbanUserRequest>.
struct UnbanUserRequest {
  std::optional<std::int32_t> UserId;
  std::optional<std::string> Username;
  std::optional<std::string> DiscordId;
};

template <>
struct RecordDescription<UnbanUserRequest> {
  static std::span<const PropertyDescriptor<UnbanUserRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
