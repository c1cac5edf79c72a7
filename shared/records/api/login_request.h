#pragma once

#include <optional>
#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A user's sign-in to the game's API. Unlike the MessagePack record of the
/// same name it carries no version hash, and `Hwid` may be absent.
/// Plain data: the rules are declared in RecordDescription<LoginRequest>.
struct LoginRequest {
  std::string Username;
  std::string Password;
  std::optional<std::string> Hwid;
};

template <>
struct RecordDescription<LoginRequest> {
  static std::span<const PropertyDescriptor<LoginRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
