#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "platform/posix_io.h"
#include "platform/zip_extraction_target.h"

namespace Quillmarsh::Platform {
namespace {

using Posix::Quoted;
using Posix::ThrowSystemError;
using Posix::UniqueFd;

std::filesystem::path Below(const std::filesystem::path& destination,
                            const std::vector<std::string>& parts, std::size_t count) {
  std::filesystem::path path = destination;
  for (std::size_t i = 0; i < count; ++i) path /= parts[i];
  return path;
}

/// Opens the folder parts[0..count) below root, one name at a time so that a
/// link standing anywhere on the way is refused rather than followed.
UniqueFd OpenFolder(int root, const std::vector<std::string>& parts, std::size_t count, bool create,
                    const std::filesystem::path& destination) {
  UniqueFd current(::dup(root));
  if (!current) ThrowSystemError(errno, "cannot open folder", destination);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    if (create && ::mkdirat(current.get(), name, 0777) != 0 && errno != EEXIST) {
      ThrowSystemError(errno, "cannot create folder", Below(destination, parts, i + 1));
    }
    UniqueFd next =
        Posix::OpenAt(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!next) ThrowSystemError(errno, "cannot open folder", Below(destination, parts, i + 1));
    current = std::move(next);
  }
  return current;
}

class PosixFile final : public ExtractedFile {
 public:
  PosixFile(UniqueFd folder, UniqueFd fd, std::filesystem::path path, std::optional<unsigned> mode)
      : folder_(std::move(folder)), fd_(std::move(fd)), path_(std::move(path)), mode_(mode) {}

  void Write(const char* data, std::size_t size) override {
    if (const int error = Posix::WriteAll(fd_.get(), std::as_bytes(std::span(data, size)));
        error != 0) {
      ThrowSystemError(error, "cannot write file", path_);
    }
  }

  void Close() override {
    if (mode_ && ::fchmod(fd_.get(), static_cast<mode_t>(*mode_)) != 0) {
      ThrowSystemError(errno, "cannot set the permissions of", path_);
    }
    // Starts the file's way to the disk now, while the other files are still
    // inflated, so that the one flush before the copy has little left to wait
    // for. Only a start: a failed write-back is reported by that flush.
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (fd_.Close() != 0) ThrowSystemError(errno, "cannot write file", path_);
  }

 private:
  // Held until the file is closed, so the file's own close comes first.
  UniqueFd folder_;
  UniqueFd fd_;
  std::filesystem::path path_;
  std::optional<unsigned> mode_;
};

class PosixTarget final : public ExtractionTarget {
 public:
  PosixTarget(UniqueFd root, std::filesystem::path destination)
      : root_(std::move(root)), destination_(std::move(destination)) {}

  void CreateFolders(const std::vector<std::string>& parts, std::size_t count) override {
    OpenFolder(root_.get(), parts, count, true, destination_);
  }

  std::unique_ptr<ExtractedFile> StartFile(const std::vector<std::string>& parts,
                                           std::optional<unsigned> mode) override {
    const std::filesystem::path path = Below(destination_, parts, parts.size());
    UniqueFd folder = OpenFolder(root_.get(), parts, parts.size() - 1, false, destination_);
    const char* leaf = parts.back().c_str();
    // Whatever stands at the path is replaced, never written through: that
    // keeps links, hard links to files elsewhere and pipes out of reach.
    if (::unlinkat(folder.get(), leaf, 0) != 0 && errno != ENOENT) {
      ThrowSystemError(errno, "cannot replace file", path);
    }
    UniqueFd out = Posix::OpenAt(folder.get(), leaf,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (!out) ThrowSystemError(errno, "cannot create file", path);
    return std::make_unique<PosixFile>(std::move(folder), std::move(out), path, mode);
  }

 private:
  UniqueFd root_;
  std::filesystem::path destination_;
};

}  // namespace

std::unique_ptr<ExtractionTarget> OpenExtractionTarget(const std::filesystem::path& destination) {
  std::error_code error;
  std::filesystem::create_directories(destination, error);
  if (error) throw std::system_error(error, "cannot create folder " + Quoted(destination));
  UniqueFd root = Posix::Open(destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!root) ThrowSystemError(errno, "cannot open folder", destination);
  return std::make_unique<PosixTarget>(std::move(root), destination);
}

zip_source_t* OpenArchiveSource(const std::filesystem::path& archive, zip_error_t* error) {
  return zip_source_file_create(archive.c_str(), 0, -1, error);
}

// Names are byte strings; a name in another case is another file.
std::string PathKey(const std::string& path) { return path; }

// Any byte but '/' and NUL is a name on POSIX; the shared check has left
// neither.
void CheckEntryNameForSystem(const std::string&, const std::vector<std::string>&) {}

}  // namespace Quillmarsh::Platform
