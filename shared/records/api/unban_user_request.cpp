/*
 * Declares the validation rules of the unban record. No property is required, so a request naming
 * no user passes every rule, and only the texts carry upper bounds.
 */
#include "shared/records/api/unban_user_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

constexpr ValidationRule kUsernameRules[] = {
    {RuleKind::Length, 0, 50, "Username must not exceed 50 characters"},
};
constexpr ValidationRule kDiscordIdRules[] = {
    {RuleKind::Length, 0, 100, "Discord ID must not exceed 100 characters"},
};

constexpr PropertyDescriptor<UnbanUserRequest> kProperties[] = {
    {"UserId", [](const UnbanUserRequest& r) { return ValueOf(r.UserId); }, {}},
    {"Username", [](const UnbanUserRequest& r) { return ValueOf(r.Username); }, kUsernameRules},
    {"DiscordId", [](const UnbanUserRequest& r) { return ValueOf(r.DiscordId); }, kDiscordIdRules},
};

}  // namespace

std::span<const PropertyDescriptor<UnbanUserRequest>>
RecordDescription<UnbanUserRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
