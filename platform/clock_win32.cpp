/*
 * Gives the real local wall clock on Windows, read from the system's local time in the current
 * time zone.
 */
#include <windows.h>

#include "platform/clock.h"

namespace Quillmarsh::Platform {
namespace {

class SystemClock final : public Clock {
 public:
  LocalDateTime Now() const override {
    SYSTEMTIME local;
    GetLocalTime(&local);
    // Milliseconds are dropped; the WORD fields widen to int.
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace Quillmarsh::Platform
