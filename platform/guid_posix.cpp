/*
 * Makes a random (version 4) identifier with libuuid and prints it lower-case.
 */
#include <uuid/uuid.h>

#include "platform/guid.h"

namespace Quillmarsh::Platform {

std::string NewGuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text);
}

}  // namespace Quillmarsh::Platform
