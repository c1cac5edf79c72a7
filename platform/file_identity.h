#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace Quillmarsh::Platform {

/// What tells one state of a file from another without reading it: which file
/// it is, its size, and when its contents and its record last changed. The
/// change time cannot be set back by hand, so a file rewritten in place and
/// given its old modification time still differs.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t FileIndex = 0;
  std::uint64_t Size = 0;
  std::int64_t ModifiedNanoseconds = 0;
  std::int64_t ChangedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file that opening path would reach (links followed);
/// none when there is no such file or it cannot be asked.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

}  // namespace Quillmarsh::Platform
