/*
 * Describes the properties of BanUserRequest by name, each with a getter for its value and the
 * validation rules that apply to it.
 */
#include "shared/records/api/ban_user_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

constexpr ValidationRule kUsernameRules[] = {
    {RuleKind::Length, 0, 50, "Username must not exceed 50 characters"},
};
constexpr ValidationRule kDiscordIdRules[] = {
    {RuleKind::Length, 0, 100, "Discord ID must not exceed 100 characters"},
};
// Reason is the only property here with a Required rule; the other texts carry only a length
// limit.
constexpr ValidationRule kReasonRules[] = {
    {RuleKind::Required, 0, 0, "Reason is required"},
    {RuleKind::Length, 0, 500, "Reason must not exceed 500 characters"},
};

// UserId has an empty rule list, so it is described with no rules.
constexpr PropertyDescriptor<BanUserRequest> kProperties[] = {
    {"UserId", [](const BanUserRequest& r) { return ValueOf(r.UserId); }, {}},
    {"Username", [](const BanUserRequest& r) { return ValueOf(r.Username); }, kUsernameRules},
    {"DiscordId", [](const BanUserRequest& r) { return ValueOf(r.DiscordId); }, kDiscordIdRules},
    {"Reason", [](const BanUserRequest& r) { return ValueOf(r.Reason); }, kReasonRules},
};

}  // namespace

// Returns a view of the static table, so the order is that of the rows above and the span stays
// valid for the program's life.
std::span<const PropertyDescriptor<BanUserRequest>>
RecordDescription<BanUserRequest>::Properties() {
  return kProperties;
}

}  // namespace Quillmarsh::Shared::Api::Requests
