/*
 * Makes a version 4 identifier from 16 bytes of the system's preferred random generator, sets its
 * version and variant bits, and prints it as 36 characters of lower-case hex digits and dashes.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>

#include "platform/guid.h"

namespace Quillmarsh::Platform {

std::string NewGuid() {
  unsigned char id[16];
  const NTSTATUS status = BCryptGenRandom(nullptr, id, sizeof id, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS means failure; its code is shown in hex.
  if (status < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "cannot make an identifier: NTSTATUS 0x%08lx",
                  static_cast<unsigned long>(status));
    throw std::runtime_error(text);
  }
  // Version 4 (random), variant 1, as RFC 4122 lays them out.
  id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 dashes and the terminator.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
                id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                id[12], id[13], id[14], id[15]);
  return std::string(text);
}

}  // namespace Quillmarsh::Platform
