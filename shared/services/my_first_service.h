#pragma once

#include <cstdint>

#include "shared/services/async_result.h"

namespace Quillmarsh::Shared::Services {

class IMyFirstService {
 public:
  virtual ~IMyFirstService() = default;

  /// The sum of x and y.
  virtual UnaryResult<std::int32_t> SumAsync(std::int32_t x, std::int32_t y) = 0;
};

}  // namespace Quillmarsh::Shared::Services
