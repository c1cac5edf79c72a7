#pragma once

#include <string>

#include "shared/services/async_result.h"

namespace Quillmarsh::Shared::Services {

class IGreeterService {
 public:
  virtual ~IGreeterService() = default;

  virtual UnaryResult<std::string> SayHelloAsync() = 0;
  /// The greeting for a caller who has not logged in.
  virtual UnaryResult<std::string> SayHelloAnonymousAsync() = 0;
};

}  // namespace Quillmarsh::Shared::Services
