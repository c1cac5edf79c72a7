#include "platform/http_redirect.h"

#include <string>

#include "platform/http_client.h"

namespace Quillmarsh::Platform {

void CheckRedirect(std::string_view from, std::string_view to) {
  if (to != "http" && to != "https") {
    throw HttpError("Redirect refused: only http and https URLs are followed, not '" +
                    std::string(to) + "'.");
  }
  if (from == "https" && to == "http") {
    throw HttpError("Redirect refused: from https to http.");
  }
}

}  // namespace Quillmarsh::Platform
