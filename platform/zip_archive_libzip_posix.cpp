#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/zip_extraction_target.h"

namespace Quillmarsh::Platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  /// Closes now so that a late write error is not lost.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

[[noreturn]] void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::filesystem::path Below(const std::filesystem::path& destination,
                            const std::vector<std::string>& parts, std::size_t count) {
  std::filesystem::path path = destination;
  for (std::size_t i = 0; i < count; ++i) path /= parts[i];
  return path;
}

/// Opens the folder parts[0..count) below root, one name at a time so that a
/// link standing anywhere on the way is refused rather than followed.
Fd OpenFolder(int root, const std::vector<std::string>& parts, std::size_t count, bool create,
              const std::filesystem::path& destination) {
  Fd current(::dup(root));
  if (current.get() < 0) ThrowSystemError(errno, "cannot open folder " + Quoted(destination));
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    if (create && ::mkdirat(current.get(), name, 0777) != 0 && errno != EEXIST) {
      ThrowSystemError(errno, "cannot create folder " + Quoted(Below(destination, parts, i + 1)));
    }
    Fd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      ThrowSystemError(errno, "cannot open folder " + Quoted(Below(destination, parts, i + 1)));
    }
    current = std::move(next);
  }
  return current;
}

class PosixFile final : public ExtractedFile {
 public:
  PosixFile(Fd fd, std::filesystem::path path, std::optional<unsigned> mode)
      : fd_(std::move(fd)), path_(std::move(path)), mode_(mode) {}

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = ::write(fd_.get(), data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        ThrowSystemError(errno, "cannot write file " + Quoted(path_));
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  void Close() override {
    if (mode_ && ::fchmod(fd_.get(), static_cast<mode_t>(*mode_)) != 0) {
      ThrowSystemError(errno, "cannot set the permissions of " + Quoted(path_));
    }
    // Starts the file's way to the disk now, while the other files are still
    // inflated, so that the one flush before the copy has little left to wait
    // for. Only a start: a failed write-back is reported by that flush.
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (fd_.Close() != 0) ThrowSystemError(errno, "cannot write file " + Quoted(path_));
  }

 private:
  Fd fd_;
  std::filesystem::path path_;
  std::optional<unsigned> mode_;
};

class PosixTarget final : public ExtractionTarget {
 public:
  PosixTarget(Fd root, std::filesystem::path destination)
      : root_(std::move(root)), destination_(std::move(destination)) {}

  void CreateFolders(const std::vector<std::string>& parts, std::size_t count) override {
    OpenFolder(root_.get(), parts, count, true, destination_);
  }

  std::unique_ptr<ExtractedFile> StartFile(const std::vector<std::string>& parts,
                                           std::optional<unsigned> mode) override {
    const std::filesystem::path path = Below(destination_, parts, parts.size());
    Fd folder = OpenFolder(root_.get(), parts, parts.size() - 1, false, destination_);
    const char* leaf = parts.back().c_str();
    // Whatever stands at the path is replaced, never written through: that
    // keeps links, hard links to files elsewhere and pipes out of reach.
    if (::unlinkat(folder.get(), leaf, 0) != 0 && errno != ENOENT) {
      ThrowSystemError(errno, "cannot replace file " + Quoted(path));
    }
    Fd out(
        ::openat(folder.get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) ThrowSystemError(errno, "cannot create file " + Quoted(path));
    return std::make_unique<PosixFile>(std::move(out), path, mode);
  }

 private:
  Fd root_;
  std::filesystem::path destination_;
};

}  // namespace

std::unique_ptr<ExtractionTarget> OpenExtractionTarget(const std::filesystem::path& destination) {
  std::error_code error;
  std::filesystem::create_directories(destination, error);
  if (error) throw std::system_error(error, "cannot create folder " + Quoted(destination));
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) ThrowSystemError(errno, "cannot open folder " + Quoted(destination));
  return std::make_unique<PosixTarget>(std::move(root), destination);
}

zip_source_t* OpenArchiveSource(const std::filesystem::path& archive, zip_error_t* error) {
  return zip_source_file_create(archive.c_str(), 0, -1, error);
}

// Any byte but '/' and NUL is a name on POSIX; the shared check has left
// neither.
void CheckEntryNameForSystem(const std::string&, const std::vector<std::string>&) {}

}  // namespace Quillmarsh::Platform
