/*
 * Turns a raw entry name into the folder and file names it lands on, throwing a ZipError for a
 * name over a bound, absolute, climbing out with "..", lacking a file name or starting in a
 * reserved folder. Empty and "." segments drop out, and ".." removes the last kept one.
 */
#include "platform/zip_entry_names.h"

#include <array>

#include "platform/zip_archive.h"
#include "shared/text/ascii.h"

namespace Quillmarsh::Platform {
namespace {

// The installation's working folders: the backup of this run and the
// package with its extraction folder.
constexpr std::array<std::string_view, 2> kReservedFolders = {".backup", ".update-cache"};

// Enough of an over-long name to recognise it, cut where a character begins.
constexpr std::size_t kShownNameBytes = 200;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string Shown(std::string_view name) {
  if (name.size() <= kShownNameBytes) return std::string(name);
  std::size_t cut = kShownNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "...";
}

}  // namespace

EntryPath CheckEntryName(std::string_view name, const std::filesystem::path& destination) {
  const auto refuse = [&](const std::string& why) {
    throw ZipError("entry '" + Shown(name) + "' " + why);
  };
  const std::string outside = "would be extracted outside '" + destination.string() + "'";

  if (name.size() > kMaxEntryNameBytes) {
    refuse("has a name of " + std::to_string(name.size()) + " bytes; at most " +
           std::to_string(kMaxEntryNameBytes) + " are allowed");
  }
  // "C:x" is refused as well as "C:\x", since only the first two bytes are looked at.
  if ((!name.empty() && IsSeparator(name.front())) || HasDriveLetter(name)) {
    refuse("has an absolute path and " + outside);
  }

  EntryPath path;
  path.Directory = !name.empty() && IsSeparator(name.back());
  std::size_t start = 0;
  // The <= runs once more after the last separator, giving an empty segment that is skipped.
  // "a//b/../c/" yields a, (empty), b, .., c, (empty) and ends as [a, c] with Directory set.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part.size() > kMaxEntrySegmentBytes) {
      refuse("has a folder or file name of " + std::to_string(part.size()) + " bytes; at most " +
             std::to_string(kMaxEntrySegmentBytes) + " are allowed");
    }
    if (part == "..") {
      if (path.Parts.empty()) refuse(outside);
      path.Parts.pop_back();
    } else if (!part.empty() && part != ".") {
      path.Parts.emplace_back(part);
    }
    start = end + 1;
  }
  if (!path.Directory && path.Parts.empty()) refuse("has no file name");

  // A file entry has at least one part by the check above, so size() - 1 cannot wrap; a folder
  // entry of only "./" lies 0 deep.
  const std::size_t depth = path.Directory ? path.Parts.size() : path.Parts.size() - 1;
  if (depth > kMaxEntryFolderDepth) {
    refuse("lies " + std::to_string(depth) + " folders deep; at most " +
           std::to_string(kMaxEntryFolderDepth) + " are allowed");
  }
  // A file of that name counts too: it would stand where the folder belongs.
  if (!path.Parts.empty()) {
    for (const std::string_view reserved : kReservedFolders) {
      // Only the first part is compared, ignoring ASCII case: ".BACKUP/x" is refused,
      // "x/.backup/y" is not.
      if (Shared::Text::EqualsAsciiIgnoreCase(path.Parts.front(), reserved)) {
        refuse("would be extracted into the updater's own folder '" + std::string(reserved) + "'");
      }
    }
  }
  return path;
}

}  // namespace Quillmarsh::Platform
