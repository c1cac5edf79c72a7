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
/// otherwise a copy (source then stays where it is).
void MoveFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

/// Copies source to destination; source stays. A copy of a file onto itself
/// is refused before anything is changed.
void CopyFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

/// Gives source a second name at destination (a hard link), so that it needs
/// no free space; where the file system cannot link, a copy. Source stays.
/// A destination that already is that file is left as it is.
void LinkFileReplacing(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

}  // namespace Quillmarsh::Platform
