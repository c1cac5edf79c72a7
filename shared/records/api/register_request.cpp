/*
 * Declares the validation rules of the API registration record: one descriptor per member, in the
 * record's order, each naming the member, reading it through ValueOf and listing its rules.
 */
#include "shared/records/api/register_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

constexpr ValidationRule kUsernameRules[] = {
    {RuleKind::Required, 0, 0, "Username is required"},
    {RuleKind::Length, 3, 50, "Username must be between 3 and 50 characters"},
};
constexpr ValidationRule kPasswordRules[] = {
    {RuleKind::Required, 0, 0, "Password is required"},
    {RuleKind::Length, 8, 100, "Password must be between 8 and 100 characters"},
};
constexpr ValidationRule kHwidRules[] = {
    {RuleKind::Length, 0, 100, "HWID must not exceed 100 characters"},
};
// Like Hwid, DiscordId is optional: absent or empty text passes, while 101 code units fail.
constexpr ValidationRule kDiscordIdRules[] = {
    {RuleKind::Length, 0, 100, "Discord ID must not exceed 100 characters"},
};

// Captureless lambdas convert to the plain function pointers that PropertyDescriptor::Get holds;
// the views they return point into the record passed in.
constexpr PropertyDescriptor<RegisterRequest> kProperties[] = {
    {"Username", [](const RegisterRequest& r) { return ValueOf(r.Username); }, kUsernameRules},
    {"Password", [](const RegisterRequest& r) { return ValueOf(r.Password); }, kPasswordRules},
    {"Hwid", [](const RegisterRequest& r) { return ValueOf(r.Hwid); }, kHwidRules},
    {"DiscordId", [](const RegisterRequest& r) { return ValueOf(r.DiscordId); }, kDiscordIdRules},
};

}  // namespace

std::span<const PropertyDescriptor<RegisterRequest>>
RecordDescription<RegisterRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
