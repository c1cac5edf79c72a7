#pragma once

#include <span>
#include <string>

#include "shared/records/api/record_description.h"

namespace Quillmarsh::Shared::Api::Requests {

/// A check of a machine's hardware identifier.
/// Plain data: the rules are declared in RecordDescription<VerifyHWIDRequest>.
struct VerifyHWIDRequest {
  std::string Hwid;
};

template <>
struct RecordDescription<VerifyHWIDRequest> {
  static std::span<const PropertyDescriptor<VerifyHWIDRequest>> Properties();
};

}  // namespace Quillmarsh::Shared::Api::Requests
