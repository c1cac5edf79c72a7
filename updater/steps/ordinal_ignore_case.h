#pragma once

#include <string_view>

namespace Quillmarsh::Updater {

// Comparisons that ignore the case of the ASCII letters only, the same for
// every user whatever the locale. The names they test (file extensions, the
// updater's file name, the skin folder) are all ASCII.

bool EqualsIgnoreCase(std::string_view text, std::string_view other);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

}  // namespace Quillmarsh::Updater
