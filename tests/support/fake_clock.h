#pragma once

#include "platform/clock.h"

namespace Quillmarsh::Testing {

/// A clock that shows a fixed time until told otherwise.
class FakeClock final : public Platform::Clock {
 public:
  Platform::LocalDateTime Now() const override { return time; }
  Platform::LocalDateTime time{2026, 3, 7, 9, 5, 2};
};

}  // namespace Quillmarsh::Testing
