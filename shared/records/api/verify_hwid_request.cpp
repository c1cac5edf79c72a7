/*
 * Declares the single validated property of the hardware identifier check: Hwid, which must be
 * present, not blank and at most 100 UTF-16 code units.
 */
#include "shared/records/api/verify_hwid_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

constexpr ValidationRule kHwidRules[] = {
    {RuleKind::Required, 0, 0, "HWID is required"},
    {RuleKind::Length, 0, 100, "HWID must not exceed 100 characters"},
};

constexpr PropertyDescriptor<VerifyHWIDRequest> kProperties[] = {
    {"Hwid", [](const VerifyHWIDRequest& r) { return ValueOf(r.Hwid); }, kHwidRules},
};

}  // namespace

std::span<const PropertyDescriptor<VerifyHWIDRequest>>
RecordDescription<VerifyHWIDRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
