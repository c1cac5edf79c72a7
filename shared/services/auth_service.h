#pragma once

#include "shared/records/requests/login_request.h"
#include "shared/records/requests/verify_hwid_request.h"
#include "shared/records/responses/login_response.h"
#include "shared/records/responses/verify_hwid_response.h"
#include "shared/services/async_result.h"

namespace Quillmarsh::Shared::Services {

/// Account login and hardware identifier checks.
class IAuthService {
 public:
  virtual ~IAuthService() = default;

  virtual UnaryResult<Responses::LoginResponse> LoginAsync(
      const Requests::LoginRequest& request) = 0;
  /// Whether the identifier is accepted: IsValid, with a Message.
  virtual UnaryResult<Responses::VerifyHWIDResponse> VerifyHWIDAsync(
      const Requests::VerifyHWIDRequest& request) = 0;
};

}  // namespace Quillmarsh::Shared::Services
