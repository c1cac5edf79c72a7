/*
 * Declares the validation rules of the moderator's password reset record. The three ways of naming
 * the user are all optional, and only the new password is required.
 */
#include "shared/records/api/reset_password_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

// There is only an upper bound here, so an empty or absent Username passes and 51 code units fail.
constexpr ValidationRule kUsernameRules[] = {
    {RuleKind::Length, 0, 50, "Username must not exceed 50 characters"},
};
constexpr ValidationRule kDiscordIdRules[] = {
    {RuleKind::Length, 0, 100, "Discord ID must not exceed 100 characters"},
};
constexpr ValidationRule kNewPasswordRules[] = {
    {RuleKind::Required, 0, 0, "New password is required"},
    {RuleKind::Length, 8, 100, "Password must be between 8 and 100 characters"},
};

constexpr PropertyDescriptor<ResetPasswordRequest> kProperties[] = {
    {"UserId", [](const ResetPasswordRequest& r) { return ValueOf(r.UserId); }, {}},
    {"Username", [](const ResetPasswordRequest& r) { return ValueOf(r.Username); }, kUsernameRules},
    {"DiscordId", [](const ResetPasswordRequest& r) { return ValueOf(r.DiscordId); },
     kDiscordIdRules},
    {"NewPassword", [](const ResetPasswordRequest& r) { return ValueOf(r.NewPassword); },
     kNewPasswordRules},
};

}  // namespace

std::span<const PropertyDescriptor<ResetPasswordRequest>>
RecordDescription<ResetPasswordRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
