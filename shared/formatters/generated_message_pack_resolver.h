#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "shared/formatters/message_pack_library.h"
#include "shared/formatters/messagepack/formatter_resolver.h"
#include "shared/formatters/record_formatter.h"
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

namespace MessagePack {

/// The contracts library's resolver: the formatter of each of its ten
/// MessagePack records, by exact type, and none for every other type. One
/// formatter object per record type, made on the first request for it.
class GeneratedMessagePackResolver final : public IFormatterResolver {
 public:
  static const IFormatterResolver* const Instance;

  using IFormatterResolver::GetFormatter;
  const IMessagePackFormatterBase* GetFormatter(const TypeKey& key) const override;

  // The formatters, by the namespaces of their records. Inside this class
  // Quillmarsh names the container, so the records are spelled from ::.
  class Quillmarsh {
   public:
    class Shared {
     public:
      class Requests {
       public:
        class LoginRequestFormatter;
        class RegisterRequestFormatter;
        class VerifyHWIDRequestFormatter;
      };
      class Responses {
       public:
        class BanUserResponseFormatter;
        class LoginResponseFormatter;
        class RegisterResponseFormatter;
        class ResetPasswordResponseFormatter;
        class UnbanUserResponseFormatter;
        class UpdateManifestFormatter;
        class VerifyHWIDResponseFormatter;
      };
    };
  };

 private:
  /// The formatter of T, made once on the first read, even when several
  /// threads ask at the same moment.
  template <class T>
  class FormatterCache {
   public:
    static const IMessagePackFormatter<T>* Formatter();
  };

  class GeneratedMessagePackResolverGetFormatterHelper {
   public:
    /// Record type to the index of its formatter; built once, then read only.
    static const std::unordered_map<std::type_index, int>& closedTypeLookup();
    /// A new formatter object for t, or nullptr. Each call makes a fresh one.
    static std::unique_ptr<IMessagePackFormatterBase> GetFormatter(std::type_index t);
  };

  /// The formatter class of each record of MessagePackRecords, at the same
  /// position; the position is the index of the lookup table.
  using FormatterClasses = TypeList<Quillmarsh::Shared::Requests::LoginRequestFormatter,
                                    Quillmarsh::Shared::Requests::RegisterRequestFormatter,
                                    Quillmarsh::Shared::Requests::VerifyHWIDRequestFormatter,
                                    Quillmarsh::Shared::Responses::BanUserResponseFormatter,
                                    Quillmarsh::Shared::Responses::LoginResponseFormatter,
                                    Quillmarsh::Shared::Responses::RegisterResponseFormatter,
                                    Quillmarsh::Shared::Responses::ResetPasswordResponseFormatter,
                                    Quillmarsh::Shared::Responses::UnbanUserResponseFormatter,
                                    Quillmarsh::Shared::Responses::UpdateManifestFormatter,
                                    Quillmarsh::Shared::Responses::VerifyHWIDResponseFormatter>;

  /// The formatter of the key's record on its first request, remembered in
  /// the key.
  static const IMessagePackFormatterBase* FirstRequest(const TypeKey& key);

  constexpr GeneratedMessagePackResolver() = default;
  static const GeneratedMessagePackResolver instance_;
};

namespace Contracts = ::Quillmarsh::Shared;

class GeneratedMessagePackResolver::Quillmarsh::Shared::Requests::LoginRequestFormatter final
    : public Detail::RecordFormatter<
          Contracts::Requests::LoginRequest, &Contracts::Requests::LoginRequest::Username,
          &Contracts::Requests::LoginRequest::Password, &Contracts::Requests::LoginRequest::Hwid,
          &Contracts::Requests::LoginRequest::VersionHash> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Requests::RegisterRequestFormatter final
    : public Detail::RecordFormatter<Contracts::Requests::RegisterRequest,
                                     &Contracts::Requests::RegisterRequest::Username,
                                     &Contracts::Requests::RegisterRequest::Password> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Requests::VerifyHWIDRequestFormatter final
    : public Detail::RecordFormatter<Contracts::Requests::VerifyHWIDRequest,
                                     &Contracts::Requests::VerifyHWIDRequest::Hwid> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::BanUserResponseFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::BanUserResponse,
                                     &Contracts::Responses::BanUserResponse::UserId,
                                     &Contracts::Responses::BanUserResponse::Username,
                                     &Contracts::Responses::BanUserResponse::Reason> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::LoginResponseFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::LoginResponse,
                                     &Contracts::Responses::LoginResponse::Token,
                                     &Contracts::Responses::LoginResponse::Expires> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::RegisterResponseFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::RegisterResponse,
                                     &Contracts::Responses::RegisterResponse::UserId,
                                     &Contracts::Responses::RegisterResponse::Username> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::ResetPasswordResponseFormatter
    final : public Detail::RecordFormatter<Contracts::Responses::ResetPasswordResponse,
                                           &Contracts::Responses::ResetPasswordResponse::UserId,
                                           &Contracts::Responses::ResetPasswordResponse::Username> {
};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::UnbanUserResponseFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::UnbanUserResponse,
                                     &Contracts::Responses::UnbanUserResponse::UserId,
                                     &Contracts::Responses::UnbanUserResponse::Username> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::UpdateManifestFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::UpdateManifest,
                                     &Contracts::Responses::UpdateManifest::Version,
                                     &Contracts::Responses::UpdateManifest::DownloadUrl,
                                     &Contracts::Responses::UpdateManifest::Sha256Hash,
                                     &Contracts::Responses::UpdateManifest::ReleaseNotes,
                                     &Contracts::Responses::UpdateManifest::MinimumVersion> {};

class GeneratedMessagePackResolver::Quillmarsh::Shared::Responses::VerifyHWIDResponseFormatter final
    : public Detail::RecordFormatter<Contracts::Responses::VerifyHWIDResponse,
                                     &Contracts::Responses::VerifyHWIDResponse::IsValid,
                                     &Contracts::Responses::VerifyHWIDResponse::Message> {};

template <class T>
const IMessagePackFormatter<T>* GeneratedMessagePackResolver::FormatterCache<T>::Formatter() {
  // A function-local static is initialised exactly once; a thread that finds
  // it under way waits. The object lives as long as the process.
  static const IMessagePackFormatter<T>* const formatter = [] {
    std::unique_ptr<IMessagePackFormatterBase> made =
        GeneratedMessagePackResolverGetFormatterHelper::GetFormatter(typeid(T));
    const auto* typed = dynamic_cast<const IMessagePackFormatter<T>*>(made.get());
    if (made != nullptr && typed == nullptr) ThrowFormatterMismatch(typeid(T), *made, Instance);
    made.release();
    return typed;
  }();
  return formatter;
}

}  // namespace MessagePack
