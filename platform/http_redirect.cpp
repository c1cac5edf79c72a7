/*
 * Decides which response codes send a client on to a new location, and throws HttpError to refuse
 * a redirect past a fixed count, to a scheme other than http or https, or from https down to http.
 */
#include "platform/http_redirect.h"

#include <string>

#include "platform/http_client.h"

namespace Quillmarsh::Platform {

namespace {

constexpr int kMaxRedirects = 50;

}  // namespace

bool IsFollowedRedirect(int statusCode) {
  return statusCode == 300 || statusCode == 301 || statusCode == 302 || statusCode == 303 ||
         statusCode == 307 || statusCode == 308;
}

void CheckRedirectCount(int followed) {
  // Passes for 0 through 49 followed redirects and throws at 50 or more.
  if (followed >= kMaxRedirects) {
    throw HttpError("Too many redirects: more than " + std::to_string(kMaxRedirects) + ".");
  }
}

void CheckRedirect(std::string_view from, std::string_view to) {
  // Comparisons are exact, so an upper-case scheme such as "HTTPS" is refused.
  if (to != "http" && to != "https") {
    throw HttpError("Redirect refused: only http and https URLs are followed, not '" +
                    std::string(to) + "'.");
  }
  if (from == "https" && to == "http") {
    throw HttpError("Redirect refused: from https to http.");
  }
}

}  // namespace Quillmarsh::Platform
