/*
 * Declares the validation rules of the API login record. Each property pairs a name, an accessor
 * that presents its member as a PropertyValue, and its rules, which Passes checks in order.
 */
#include "shared/records/api/login_request.h"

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
// With a minimum of 0 and no Required rule, an absent or empty Hwid passes; only text over 100
// UTF-16 code units fails.
constexpr ValidationRule kHwidRules[] = {
    {RuleKind::Length, 0, 100, "HWID must not exceed 100 characters"},
};

constexpr PropertyDescriptor<LoginRequest> kProperties[] = {
    {"Username", [](const LoginRequest& r) { return ValueOf(r.Username); }, kUsernameRules},
    {"Password", [](const LoginRequest& r) { return ValueOf(r.Password); }, kPasswordRules},
    {"Hwid", [](const LoginRequest& r) { return ValueOf(r.Hwid); }, kHwidRules},
};

}  // namespace

std::span<const PropertyDescriptor<LoginRequest>> RecordDescription<LoginRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
