#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace Quillmarsh::Platform {

// Each of these puts a complete file at destination in one step: the name is
// renamed over whatever stood there, so a failure at any point leaves
// destination wholly old or wholly new. The old file is never opened, so a
// link there is replaced, never written through, and a pipe or device there
// cannot block; a running executable can be replaced. A folder, or a link to
// one, at destination is refused (std::errc::is_a_directory): a folder link is
// the user's choice of where a folder lives. Where content has to be copied it
// goes to a fresh temporary name in destination's folder first, carrying
// source's permission bits (read, write, execute), and that name is removed
// again on every failure. Sources are followed when they are links; a source
// that is not a regular file is refused without being opened. Errors are
// std::system_error with the OS's message and the file concerned.
//
// Owner and group, where the system has them: a file put over another takes
// the owner and group of the name it replaces (a run as root keeps a user's
// installation the user's); a file put where nothing stood keeps source's
// (so a backup copy keeps who owned the original). Both are set on the new
// file before it takes the name. A process that may not set them (one that
// is not root) leaves its files its own, which is no error.

/// What MoveFileReplacing gives the moved file besides its content.
struct MoveOptions {
  /// When a file stands here, the moved file takes its permission bits
  /// instead of its own: for a file whose package recorded none, the bits of
  /// the installed file it replaces. Empty: source keeps its own. Windows
  /// has no such bits, and its backend ignores this.
  std::filesystem::path PermissionsFrom;
};

/// The failure of a replacement whose temporary file could not be removed
/// afterwards either: code() and what() are the failure's own; Leftover()
/// names the file left behind and Reason() gives the system's words for why.
class TemporaryFileLeftError : public std::system_error {
 public:
  TemporaryFileLeftError(const std::system_error& failure, std::filesystem::path leftover,
                         std::string reason)
      : std::system_error(failure), leftover_(std::move(leftover)), reason_(std::move(reason)) {}

  const std::filesystem::path& Leftover() const noexcept { return leftover_; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::filesystem::path leftover_;
  std::string reason_;
};

/// Moves source to destination: a rename when both lie on one file system;
/// otherwise a copy (source then stays where it is, possibly with the owner
/// and bits it was to carry).
void MoveFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);
void MoveFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination, const MoveOptions& options);

/// Copies source to destination; source stays. A copy of a file onto itself
/// is refused before anything is changed.
void CopyFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

/// Gives source a second name at destination (a hard link), so that it needs
/// no free space, and source stays. Where the file system has no hard links,
/// a copy, and source stays. Where the link cannot be made for lack of space,
/// inodes or links, source itself is renamed to destination, which needs none
/// of them: source is then gone. A destination that already is that file is
/// left as it is.
void LinkFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

}  // namespace Quillmarsh::Platform
