#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Quillmarsh::Platform {

/// Bounds on one entry name. With them every walk of an extracted tree needs
/// at most one open folder and one path per level, so memory and descriptors
/// stay small whatever the archive holds.
inline constexpr std::size_t kMaxEntryNameBytes = 4096;
inline constexpr std::size_t kMaxEntrySegmentBytes = 255;
/// Folders above an entry: "a/b/file" lies 2 deep, the folder entry "a/b/" too.
inline constexpr std::size_t kMaxEntryFolderDepth = 128;

/// Where an entry lands below the extraction folder.
struct EntryPath {
  /// The folder and file names, with "." and ".." already resolved.
  std::vector<std::string> Parts;
  /// The name ends in a separator: a folder, not a file.
  bool Directory = false;
};

/// Judges one entry name as both extraction backends must, before anything
/// is written. Refused with a ZipError naming the entry: a name or one of its
/// segments over the bounds above, a name deeper than kMaxEntryFolderDepth, an
/// absolute name or one with a drive letter, one whose ".." climbs out of
/// destination, a file entry without a file name, and one whose first folder
/// is the updater's own ".backup" or ".update-cache" (any letter case), which
/// the package must never reach. Both '/' and '\' separate.
EntryPath CheckEntryName(std::string_view name, const std::filesystem::path& destination);

}  // namespace Quillmarsh::Platform
