#pragma once

#include <string_view>

namespace Quillmarsh::Platform {

/// Whether a response of this status sends the client on to its Location.
bool IsFollowedRedirect(int statusCode);

/// Throws HttpError when a request has already followed `followed` redirects,
/// the most one request may follow.
void CheckRedirectCount(int followed);

/// Throws HttpError unless a redirect from a URL of scheme `from` to one of
/// scheme `to` may be followed: only to http or https, and never from https
/// down to http. Schemes are lower case.
void CheckRedirect(std::string_view from, std::string_view to);

}  // namespace Quillmarsh::Platform
