/*
 * Pins the validation metadata of six API request records and checks it against boundary inputs.
 * Each record lists its properties through RecordDescription<Record>::Properties(). Every property
 * has a name, a getter that yields a PropertyValue, and a list of ValidationRule entries that
 * Passes evaluates. Declaration and Values turn those tables and the default values into strings,
 * so a whole record compares in one assertion, while Failures replays what a validator does. The
 * table-driven cases build a fresh default record, set one member through a member pointer, look
 * the property up by name, and compare the failing messages in rule order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "shared/records/api/ban_user_request.h"
#include "shared/records/api/login_request.h"
#include "shared/records/api/register_request.h"
#include "shared/records/api/reset_password_request.h"
#include "shared/records/api/unban_user_request.h"
#include "shared/records/api/verify_hwid_request.h"

namespace Quillmarsh::Shared::Api::Requests {
namespace {

using Messages = std::vector<std::string>;

// What a validator does: every rule of the property, in order, keeping the
// messages of those that fail.
template <typename Record>
Messages Failures(const PropertyDescriptor<Record>& property, const Record& record) {
  // Messages keep rule order, and one property can report several at once: an empty Username fails
  // both its required rule and its 3..50 length rule.
  Messages failed;
  for (const ValidationRule& rule : property.Rules) {
    // A failing rule does not stop the loop, so a required failure is still followed by the length
    // check; that is why several expectations list two messages.
    if (!Passes(rule, property.Get(record))) failed.emplace_back(rule.Message);
  }
  return failed;
}

template <typename Record>
Messages Failures(const Record& record) {
  // The per-property lists are concatenated in the order of Properties(), so expected vectors
  // follow that order, with Username messages before Password messages.
  Messages failed;
  for (const auto& property : RecordDescription<Record>::Properties()) {
    for (std::string& message : Failures(property, record)) failed.push_back(std::move(message));
  }
  return failed;
}

// Linear search by exact name. With calls it only when a case runs, so a misspelt property name
// throws std::logic_error inside that case rather than while the table is built.
template <typename Record>
const PropertyDescriptor<Record>& Find(std::string_view name) {
  for (const auto& property : RecordDescription<Record>::Properties()) {
    if (property.Name == name) return property;
  }
  throw std::logic_error("no property " + std::string(name));
}

// Any kind other than Required is rendered as a length rule, such as length 3..50 followed by the
// quoted message. Minimum and Maximum are printed only for that form.
std::string Render(const ValidationRule& rule) {
  if (rule.Kind == RuleKind::Required) return "required \"" + std::string(rule.Message) + "\"";
  return "length " + std::to_string(rule.Minimum) + ".." + std::to_string(rule.Maximum) + " \"" +
         std::string(rule.Message) + "\"";
}

// "Name: rule; rule" per property, in declaration order.
template <typename Record>
std::vector<std::string> Declaration() {
  // A property without rules prints as "UserId: none". Otherwise the first rule follows a space
  // and later rules follow a semicolon, as in the Password line of DeclaredRules.
  std::vector<std::string> lines;
  for (const auto& property : RecordDescription<Record>::Properties()) {
    std::string line = std::string(property.Name) + ":";
    if (property.Rules.empty()) line += " none";
    for (std::size_t i = 0; i < property.Rules.size(); ++i) {
      line += (i == 0 ? " " : "; ") + Render(property.Rules[i]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// "Name=''" for text, "Name=absent", "Name=42".
template <typename Record>
std::vector<std::string> Values(const Record& record) {
  std::vector<std::string> values;
  for (const auto& property : RecordDescription<Record>::Properties()) {
    // A string_view alternative is quoted and an int32_t is printed in decimal. An unset optional
    // member yields neither, so it shows as absent.
    const PropertyValue value = property.Get(record);
    std::string shown = "absent";
    if (const auto* text = std::get_if<std::string_view>(&value)) {
      shown = "'" + std::string(*text) + "'";
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
      shown = std::to_string(*number);
    }
    values.push_back(std::string(property.Name) + "=" + shown);
  }
  return values;
}

// Fixes every record's rule table, including messages, bounds and property order, so changing any
// of them fails here. Optional moderation fields carry only upper bounds with minimum 0, while the
// account fields are required and have both bounds.
TEST(RequestRecordsTest, DeclaredRules) {
  const std::string kUsername50 =
      "Username: length 0..50 \"Username must not exceed 50 characters\"";
  const std::string kDiscordId =
      "DiscordId: length 0..100 \"Discord ID must not exceed 100 characters\"";
  const std::string kUsername =
      "Username: required \"Username is required\"; "
      "length 3..50 \"Username must be between 3 and 50 characters\"";
  const std::string kPassword =
      "Password: required \"Password is required\"; "
      "length 8..100 \"Password must be between 8 and 100 characters\"";
  const std::string kHwid = "Hwid: length 0..100 \"HWID must not exceed 100 characters\"";

  EXPECT_EQ(Declaration<BanUserRequest>(),
            (std::vector<std::string>{"UserId: none", kUsername50, kDiscordId,
                                      "Reason: required \"Reason is required\"; "
                                      "length 0..500 \"Reason must not exceed 500 characters\""}));
  EXPECT_EQ(Declaration<LoginRequest>(), (std::vector<std::string>{kUsername, kPassword, kHwid}));
  EXPECT_EQ(Declaration<RegisterRequest>(),
            (std::vector<std::string>{kUsername, kPassword, kHwid, kDiscordId}));
  EXPECT_EQ(Declaration<ResetPasswordRequest>(),
            (std::vector<std::string>{
                "UserId: none", kUsername50, kDiscordId,
                "NewPassword: required \"New password is required\"; "
                "length 8..100 \"Password must be between 8 and 100 characters\""}));
  EXPECT_EQ(Declaration<UnbanUserRequest>(),
            (std::vector<std::string>{"UserId: none", kUsername50, kDiscordId}));
  EXPECT_EQ(Declaration<VerifyHWIDRequest>(),
            (std::vector<std::string>{"Hwid: required \"HWID is required\"; "
                                      "length 0..100 \"HWID must not exceed 100 characters\""}));
}

// Default construction leaves plain strings empty and optional members unset; the second half
// shows which rules those defaults already break.
TEST(RequestRecordsTest, FreshFromTheConstructor) {
  EXPECT_EQ(Values(BanUserRequest()), (std::vector<std::string>{"UserId=absent", "Username=absent",
                                                                "DiscordId=absent", "Reason=''"}));
  EXPECT_EQ(Values(LoginRequest()),
            (std::vector<std::string>{"Username=''", "Password=''", "Hwid=absent"}));
  EXPECT_EQ(
      Values(RegisterRequest()),
      (std::vector<std::string>{"Username=''", "Password=''", "Hwid=absent", "DiscordId=absent"}));
  EXPECT_EQ(Values(ResetPasswordRequest()),
            (std::vector<std::string>{"UserId=absent", "Username=absent", "DiscordId=absent",
                                      "NewPassword=''"}));
  EXPECT_EQ(Values(UnbanUserRequest()),
            (std::vector<std::string>{"UserId=absent", "Username=absent", "DiscordId=absent"}));
  EXPECT_EQ(Values(VerifyHWIDRequest()), (std::vector<std::string>{"Hwid=''"}));

  // Reason is empty text, so its required rule fails but its 0..500 length rule passes.
  // UnbanUserRequest holds only unset optionals and the rule-free UserId, so nothing fails,
  // because a length rule passes on an absent value.
  EXPECT_EQ(Failures(BanUserRequest()), (Messages{"Reason is required"}));
  const Messages account{"Username is required", "Username must be between 3 and 50 characters",
                         "Password is required", "Password must be between 8 and 100 characters"};
  EXPECT_EQ(Failures(LoginRequest()), account);
  EXPECT_EQ(Failures(RegisterRequest()), account);
  EXPECT_EQ(
      Failures(ResetPasswordRequest()),
      (Messages{"New password is required", "Password must be between 8 and 100 characters"}));
  EXPECT_EQ(Failures(UnbanUserRequest()), Messages{});
  // VerifyHWIDRequest's Hwid is a plain string, unlike the optional Hwid of the account records,
  // so the empty default fails its required rule.
  EXPECT_EQ(Failures(VerifyHWIDRequest()), (Messages{"HWID is required"}));
}

// The records are plain data: nothing beyond construction, copy and members.
static_assert(std::is_aggregate_v<LoginRequest> && std::is_aggregate_v<VerifyHWIDRequest>);

std::string Letters(std::size_t n) { return std::string(n, 'a'); }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }
// n characters of U+1F600, two UTF-16 code units each.
std::string Astral(std::size_t n) {
  // Each U+1F600 is four UTF-8 bytes but measures two length units. So Astral(25) measures 50,
  // exactly the Username maximum, and Astral(26) measures 52.
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\xF0\x9F\x98\x80";
  return text;
}

// failures is deferred, so building the table validates nothing; validation runs inside the test,
// where an error counts against that test.
struct Case {
  std::string label;
  std::function<Messages()> failures;
  Messages expected;
};

// Sets one member of a fresh record and validates that property, read back
// through its descriptor.
template <typename Record, typename Member>
std::function<Messages()> With(Member Record::*member, std::string_view property, Member value) {
  // Each call builds a default-constructed record, so every other member keeps its default and
  // only the named property is validated.
  return [=] {
    Record record;
    record.*member = value;
    return Failures(Find<Record>(property), record);
  };
}

// Record must have string members Username and Password and an optional Hwid. LoginRequest and
// RegisterRequest share these cases because their declarations match for these three properties.
template <typename Record>
void AddAccountCases(std::vector<Case>& cases, const std::string& record) {
  const Messages usernameLength{"Username must be between 3 and 50 characters"};
  const Messages passwordLength{"Password must be between 8 and 100 characters"};
  const Messages hwidLength{"HWID must not exceed 100 characters"};
  auto add = [&](std::string label, std::function<Messages()> run, Messages expected) {
    cases.push_back({record + " " + label, std::move(run), std::move(expected)});
  };
  // Member is deduced from both the member pointer and the value, so these parameter types must
  // match the record's member types exactly.
  const auto username = [](std::string v) { return With(&Record::Username, "Username", v); };
  const auto password = [](std::string v) { return With(&Record::Password, "Password", v); };
  const auto hwid = [](std::optional<std::string> v) { return With(&Record::Hwid, "Hwid", v); };

  add("Username empty", username(""), {"Username is required", usernameLength[0]});
  // Blanks count toward length, so three spaces meet the 3..50 bound. Only the required rule
  // fails, because it treats all-blank text as missing.
  add("Username 3 blanks", username(Blanks(3)), {"Username is required"});
  add("Username 2", username(Letters(2)), usernameLength);
  add("Username 3", username(Letters(3)), {});
  add("Username 50", username(Letters(50)), {});
  add("Username 51", username(Letters(51)), usernameLength);
  add("Username 25 astral", username(Astral(25)), {});
  add("Username 26 astral", username(Astral(26)), usernameLength);
  // One astral character measures 2, below the minimum of 3, even though it is four bytes long.
  add("Username 1 astral", username(Astral(1)), usernameLength);
  add("Password empty", password(""), {"Password is required", passwordLength[0]});
  add("Password 7", password(Letters(7)), passwordLength);
  add("Password 8", password(Letters(8)), {});
  add("Password 8 blanks", password(Blanks(8)), {"Password is required"});
  add("Password 100", password(Letters(100)), {});
  add("Password 101", password(Letters(101)), passwordLength);
  add("Password 50 astral", password(Astral(50)), {});
  add("Password 51 astral", password(Astral(51)), passwordLength);
  // Hwid has no required rule in these records, so both absent and empty pass.
  add("Hwid absent", hwid(std::nullopt), {});
  add("Hwid empty", hwid(""), {});
  add("Hwid 100", hwid(Letters(100)), {});
  add("Hwid 101", hwid(Letters(101)), hwidLength);
}

// For records with optional UserId, Username and DiscordId. UserId has no rules, so every integer
// passes, including both int32 extremes, and each string rule is only an upper bound.
template <typename Record>
void AddModerationCases(std::vector<Case>& cases, const std::string& record) {
  auto add = [&](std::string label, std::function<Messages()> run, Messages expected) {
    cases.push_back({record + " " + label, std::move(run), std::move(expected)});
  };
  const auto userId = [](std::optional<std::int32_t> v) {
    return With(&Record::UserId, "UserId", v);
  };
  const auto username = [](std::optional<std::string> v) {
    return With(&Record::Username, "Username", v);
  };
  const auto discordId = [](std::optional<std::string> v) {
    return With(&Record::DiscordId, "DiscordId", v);
  };

  add("UserId absent", userId(std::nullopt), {});
  add("UserId min", userId(std::numeric_limits<std::int32_t>::min()), {});
  add("UserId -1", userId(-1), {});
  add("UserId 0", userId(0), {});
  add("UserId max", userId(std::numeric_limits<std::int32_t>::max()), {});
  add("Username absent", username(std::nullopt), {});
  // The minimum is 0, so empty text passes here, whereas the account Username would fail.
  add("Username empty", username(""), {});
  add("Username 50", username(Letters(50)), {});
  add("Username 51", username(Letters(51)), {"Username must not exceed 50 characters"});
  add("Username 25 astral", username(Astral(25)), {});
  add("Username 50 astral", username(Astral(50)), {"Username must not exceed 50 characters"});
  // 49 letters plus one astral character measure 49 + 2 = 51, one over the bound, although the
  // text is only 50 characters by code point.
  add("Username 49 letters and 1 astral", username(Letters(49) + Astral(1)),
      {"Username must not exceed 50 characters"});
  add("DiscordId absent", discordId(std::nullopt), {});
  add("DiscordId 100", discordId(Letters(100)), {});
  add("DiscordId 101", discordId(Letters(101)), {"Discord ID must not exceed 100 characters"});
}

// Collects the shared cases first, then properties that only one record type has. Each label
// starts with the record name, so a failing expectation identifies both the record and the input.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  AddAccountCases<LoginRequest>(cases, "LoginRequest");
  AddAccountCases<RegisterRequest>(cases, "RegisterRequest");
  AddModerationCases<BanUserRequest>(cases, "BanUserRequest");
  AddModerationCases<UnbanUserRequest>(cases, "UnbanUserRequest");
  AddModerationCases<ResetPasswordRequest>(cases, "ResetPasswordRequest");

  const auto discordId = [](std::optional<std::string> v) {
    return With(&RegisterRequest::DiscordId, "DiscordId", v);
  };
  const auto reason = [](std::string v) { return With(&BanUserRequest::Reason, "Reason", v); };
  const auto newPassword = [](std::string v) {
    return With(&ResetPasswordRequest::NewPassword, "NewPassword", v);
  };
  const auto hwid = [](std::string v) { return With(&VerifyHWIDRequest::Hwid, "Hwid", v); };
  const Messages passwordLength{"Password must be between 8 and 100 characters"};
  const Messages hwidLength{"HWID must not exceed 100 characters"};
  // Reason treats Unicode blanks as missing. 501 blanks fail both rules, because length still
  // counts blanks, and 250 astral characters measure exactly 500.
  const std::vector<Case> single = {
      {"RegisterRequest DiscordId absent", discordId(std::nullopt), {}},
      {"RegisterRequest DiscordId 100", discordId(Letters(100)), {}},
      {"RegisterRequest DiscordId 101",
       discordId(Letters(101)),
       {"Discord ID must not exceed 100 characters"}},
      {"BanUserRequest Reason empty", reason(""), {"Reason is required"}},
      {"BanUserRequest Reason 3 blanks", reason(Blanks(3)), {"Reason is required"}},
      // U+3000 ideographic space, U+2003 em space
      {"BanUserRequest Reason Unicode blanks",
       reason("\xE3\x80\x80\xE2\x80\x83"),
       {"Reason is required"}},
      {"BanUserRequest Reason 500", reason(Letters(500)), {}},
      {"BanUserRequest Reason 501",
       reason(Letters(501)),
       {"Reason must not exceed 500 characters"}},
      {"BanUserRequest Reason 501 blanks",
       reason(Blanks(501)),
       {"Reason is required", "Reason must not exceed 500 characters"}},
      {"BanUserRequest Reason 250 astral", reason(Astral(250)), {}},
      {"BanUserRequest Reason 251 astral",
       reason(Astral(251)),
       {"Reason must not exceed 500 characters"}},
      {"ResetPasswordRequest NewPassword empty",
       newPassword(""),
       {"New password is required", passwordLength[0]}},
      {"ResetPasswordRequest NewPassword 7", newPassword(Letters(7)), passwordLength},
      {"ResetPasswordRequest NewPassword 8", newPassword(Letters(8)), {}},
      {"ResetPasswordRequest NewPassword 100", newPassword(Letters(100)), {}},
      {"ResetPasswordRequest NewPassword 101", newPassword(Letters(101)), passwordLength},
      {"VerifyHWIDRequest Hwid empty", hwid(""), {"HWID is required"}},
      {"VerifyHWIDRequest Hwid blanks", hwid("\t \n"), {"HWID is required"}},
      {"VerifyHWIDRequest Hwid 100", hwid(Letters(100)), {}},
      {"VerifyHWIDRequest Hwid 101", hwid(Letters(101)), hwidLength},
      {"VerifyHWIDRequest Hwid 50 astral", hwid(Astral(50)), {}},
      {"VerifyHWIDRequest Hwid 51 astral", hwid(Astral(51)), hwidLength},
      // An ill-formed byte is no blank and counts one unit.
      {"VerifyHWIDRequest Hwid 100 ill-formed bytes", hwid(std::string(100, '\xFF')), {}},
      {"VerifyHWIDRequest Hwid 101 ill-formed bytes", hwid(std::string(101, '\xFF')), hwidLength},
  };
  // Appended after the generated cases; the order only affects the order in which failures are
  // reported.
  cases.insert(cases.end(), single.begin(), single.end());
  return cases;
}

// EXPECT_EQ does not stop at a mismatch, so one run reports every failing case, each with its
// label.
TEST(RequestRecordsTest, RulesOverEveryRecord) {
  for (const Case& c : AllCases()) {
    EXPECT_EQ(c.failures(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Api::Requests
