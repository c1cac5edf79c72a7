/*
 * Appends text to a file through one descriptor opened with O_APPEND and O_CREAT, so a missing
 * file is made with mode 0666 less the umask.
 */
#include <fcntl.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {

void AppendToFile(const std::filesystem::path& path, std::string_view text) {
  Posix::UniqueFd file = Posix::Open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (!file) Posix::ThrowSystemError(errno, "cannot open file", path);
  // WriteAll reports failure through its returned error number, not errno.
  if (const int error = Posix::WriteAll(file.get(), std::as_bytes(std::span(text))); error != 0) {
    Posix::ThrowSystemError(error, "cannot append to file", path);
  }
}

}  // namespace Quillmarsh::Platform
