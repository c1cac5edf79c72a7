/*
 * Helpers for MessagePack tests: Hex and ToHex turn byte vectors into spaced hex text and back, so
 * expected encodings read as dumps. WriteWith and ReadWith run the formatter that the options'
 * resolver gives for T. TicksOf builds DateTime tick counts from calendar fields. Each Fields
 * overload ties a record's members, so two records compare as tuples.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/formatters/messagepack/message_pack_reader.h"
#include "shared/formatters/messagepack/message_pack_serializer_options.h"
#include "shared/formatters/messagepack/message_pack_writer.h"
#include "shared/records/date_time.h"
#include "shared/records/requests/login_request.h"
#include "shared/records/requests/register_request.h"
#include "shared/records/requests/verify_hwid_request.h"
#include "shared/records/responses/ban_user_response.h"
#include "shared/records/responses/login_response.h"
#include "shared/records/responses/register_response.h"
#include "shared/records/responses/reset_password_response.h"
#include "shared/records/responses/unban_user_response.h"
#include "shared/records/responses/verify_hwid_response.h"
#include "shared/records/update_manifest.h"

namespace Quillmarsh::Shared {
// Declared in DateTime's own namespace so that argument-dependent lookup finds it.
inline void PrintTo(const DateTime& value, std::ostream* out) {
  *out << "DateTime(" << value.Ticks() << ", kind " << static_cast<int>(value.Kind()) << ")";
}
}  // namespace Quillmarsh::Shared

namespace Quillmarsh::Tests {

/// "93 07 a0" -> {0x93, 0x07, 0xa0}; blanks are ignored.
inline std::vector<std::uint8_t> Hex(std::string_view text) {
  // Digits are collected in pairs and each full pair is parsed in base 16; "93 07" gives the pairs
  // "93" and "07", which become 0x93 and 0x07.
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  // A lone trailing digit, as in "9 3 0", raises an error instead of being dropped.
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

// Two lower-case digits per byte, with a single space between bytes, so {0x93, 0x07} gives "93 07"
// and an empty vector gives "".
inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    // High nibble first: for 0xa0, 0xa0 >> 4 is 10, which gives 'a', and 0xa0 & 15 is 0, which
    // gives '0'.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

/// Writes the value with the formatter of T from the options' resolver.
template <class T>
std::vector<std::uint8_t> WriteWith(const MessagePack::MessagePackValueOf<T>& value,
                                    const MessagePack::MessagePackSerializerOptions& options =
                                        MessagePack::MessagePackSerializerOptions::Standard()) {
  // The formatter comes from options.Resolver, so a test can pass other options to change which
  // formatter serves T.
  MessagePack::MessagePackWriter writer;
  MessagePack::GetFormatterWithVerify<T>(options.Resolver).Serialize(writer, value, options);
  return writer.TakeBytes();
}

template <class T>
MessagePack::MessagePackValueOf<T> ReadWith(
    MessagePack::MessagePackReader& reader,
    const MessagePack::MessagePackSerializerOptions& options =
        MessagePack::MessagePackSerializerOptions::Standard()) {
  // The reader is taken by non-const reference, so the formatter reads from the caller's reader.
  return MessagePack::GetFormatterWithVerify<T>(options.Resolver).Deserialize(reader, options);
}

/// Ticks of a UTC calendar time, for readable expectations.
inline std::int64_t TicksOf(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                            int second = 0, std::int64_t extra_ticks = 0) {
  const std::int64_t days_from_1970 =
      std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) /
                            std::chrono::day(day))
          .time_since_epoch()
          .count();
  // Fields are not range-checked, so hour 24 carries into the next day. For day 1 at 00:00:05:
  // (1*24+0)*60+0 is 1440 minutes, and times 60 is 86400 seconds; 5 more seconds are added, each
  // second is scaled by TicksPerSecond, and extra_ticks is added last.
  return Shared::DateTime::UnixEpochTicks +
         ((days_from_1970 * 24 + hour) * 60 + minute) * 60 * Shared::DateTime::TicksPerSecond +
         second * Shared::DateTime::TicksPerSecond + extra_ticks;
}

// The records have no equality of their own; tests compare their fields.
inline auto Fields(const Shared::Requests::LoginRequest& r) {
  // std::tie builds a tuple of const references, so records compare field by field in the listed
  // order without copying.
  return std::tie(r.Username, r.Password, r.Hwid, r.VersionHash);
}
inline auto Fields(const Shared::Requests::RegisterRequest& r) {
  return std::tie(r.Username, r.Password);
}
inline auto Fields(const Shared::Requests::VerifyHWIDRequest& r) { return std::tie(r.Hwid); }
inline auto Fields(const Shared::Responses::BanUserResponse& r) {
  return std::tie(r.UserId, r.Username, r.Reason);
}
inline auto Fields(const Shared::Responses::LoginResponse& r) {
  return std::tie(r.Token, r.Expires);
}
inline auto Fields(const Shared::Responses::RegisterResponse& r) {
  return std::tie(r.UserId, r.Username);
}
inline auto Fields(const Shared::Responses::ResetPasswordResponse& r) {
  return std::tie(r.UserId, r.Username);
}
inline auto Fields(const Shared::Responses::UnbanUserResponse& r) {
  return std::tie(r.UserId, r.Username);
}
// The five fields listed, in this order, are what a comparison of two manifests checks.
inline auto Fields(const Shared::Responses::UpdateManifest& r) {
  return std::tie(r.Version, r.DownloadUrl, r.Sha256Hash, r.ReleaseNotes, r.MinimumVersion);
}
inline auto Fields(const Shared::Responses::VerifyHWIDResponse& r) {
  return std::tie(r.IsValid, r.Message);
}

}  // namespace Quillmarsh::Tests
