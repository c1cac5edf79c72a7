#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix_io.h"
#include "platform/zip_archive.h"
#include "platform/zip_entry_names.h"

namespace Quillmarsh::Platform {
namespace {

// Larger chunks buy no speed: inflate, not the write calls, sets the pace,
// and every worker holds one.
constexpr std::size_t kCopyBufferSize = 64 * 1024;
constexpr std::size_t kMaxWorkers = 8;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

using Posix::Quoted;
using Posix::ThrowSystemError;
using Posix::UniqueFd;

ZipHandle OpenArchive(const std::filesystem::path& archive) {
  zip_error_t error;
  zip_error_init(&error);
  auto fail = [&]() -> ZipHandle {
    std::string message =
        "cannot open ZIP archive " + Quoted(archive) + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError(message);
  };
  zip_source_t* source = zip_source_file_create(archive.c_str(), 0, -1, &error);
  if (source == nullptr) return fail();
  zip_t* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (handle == nullptr) {
    zip_source_free(source);
    return fail();
  }
  zip_error_fini(&error);
  return ZipHandle(handle);
}

/// One entry as it will be written: its path below the destination, split
/// into folder names.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  std::vector<std::string> parts;
  bool directory = false;
  std::optional<mode_t> mode;  // recorded by a Unix-made archive
};

Entry ReadEntry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& destination) {
  zip_stat_t stat;
  if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
    throw ZipError("cannot read entry " + std::to_string(index) + ": " +
                   zip_error_strerror(zip_get_error(archive)));
  }
  Entry entry;
  entry.index = index;
  entry.name = stat.name;
  EntryPath path = CheckEntryName(entry.name, destination);
  entry.parts = std::move(path.Parts);
  entry.directory = path.Directory;
  auto refuse = [&](const std::string& why) {
    throw ZipError("entry '" + entry.name + "' " + why);
  };

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    const mode_t type = mode & S_IFMT;
    if (type == S_IFLNK) refuse("is a symbolic link; links are not extracted");
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
      refuse("is a device, pipe or socket; only files and folders are extracted");
    }
    entry.mode = mode & 0777;
  }
  return entry;
}

std::string Join(const std::vector<std::string>& parts, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += '/';
    joined += parts[i];
  }
  return joined;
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
      ThrowSystemError(errno, "cannot create folder", destination / Join(parts, i + 1));
    }
    UniqueFd next =
        Posix::OpenAt(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!next) {
      ThrowSystemError(errno, "cannot open folder", destination / Join(parts, i + 1));
    }
    current = std::move(next);
  }
  return current;
}

void ExtractFile(zip_t* archive, const Entry& entry, int root,
                 const std::filesystem::path& destination, std::vector<char>& buffer) {
  // Opened before the target is touched, so an unsupported method or an
  // encrypted entry leaves any existing file alone.
  ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
  if (!source) {
    throw ZipError("cannot extract entry '" + entry.name +
                   "': " + zip_error_strerror(zip_get_error(archive)));
  }
  const std::filesystem::path path = destination / Join(entry.parts, entry.parts.size());
  UniqueFd folder = OpenFolder(root, entry.parts, entry.parts.size() - 1, false, destination);
  const char* leaf = entry.parts.back().c_str();

  // Whatever stands at the path is replaced, never written through: that
  // keeps links, hard links to files elsewhere and pipes out of reach.
  if (::unlinkat(folder.get(), leaf, 0) != 0 && errno != ENOENT) {
    ThrowSystemError(errno, "cannot replace file", path);
  }
  UniqueFd out =
      Posix::OpenAt(folder.get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (!out) ThrowSystemError(errno, "cannot create file", path);

  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), buffer.data(), buffer.size());
    if (read < 0) {
      throw ZipError("cannot extract entry '" + entry.name +
                     "': " + zip_file_strerror(source.get()));
    }
    if (read == 0) break;
    if (const int error = Posix::WriteAll(
            out.get(), std::as_bytes(std::span(buffer).first(static_cast<std::size_t>(read))));
        error != 0) {
      ThrowSystemError(error, "cannot write file", path);
    }
  }
  if (entry.mode && ::fchmod(out.get(), *entry.mode) != 0) {
    ThrowSystemError(errno, "cannot set the permissions of", path);
  }
  // Starts the file's way to the disk now, while the other files are still
  // inflated, so that the one flush before the copy has little left to wait
  // for. Only a start: a failed write-back is reported by that flush.
  ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (out.Close() != 0) ThrowSystemError(errno, "cannot write file", path);
}

/// Writes the files of several entries in parallel. Each group holds the
/// entries of one path in archive order; groups are taken in the order of
/// their first entry, and a group whose first entry comes after a failure
/// already seen is skipped. Every entry before the first failing one
/// therefore runs whatever the number of workers, and that failure is the one
/// reported.
class FileWriter {
 public:
  FileWriter(const std::vector<Entry>& entries, std::vector<std::vector<std::size_t>> groups,
             int root, const std::filesystem::path& destination)
      : entries_(entries), groups_(std::move(groups)), root_(root), destination_(destination) {}

  /// Never throws, so that nothing, not even a failed allocation, ends a
  /// worker thread by terminating the process: every error is kept for the
  /// caller.
  void Run(zip_t* archive) noexcept {
    std::vector<char> buffer;
    try {
      buffer.resize(kCopyBufferSize);
    } catch (...) {
      // Before any entry of this worker: reported ahead of entry errors.
      Fail(0, std::current_exception());
      return;
    }
    for (;;) {
      const std::size_t group = next_.fetch_add(1);
      if (group >= groups_.size()) return;
      for (std::size_t position : groups_[group]) {
        const Entry& entry = entries_[position];
        if (entry.index > failedIndex_.load()) break;
        try {
          ExtractFile(archive, entry, root_, destination_, buffer);
        } catch (...) {
          Fail(entry.index, std::current_exception());
          break;
        }
      }
    }
  }

  void RethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Fail(zip_uint64_t index, std::exception_ptr error) noexcept {
    std::lock_guard lock(mutex_);
    if (index < failedIndex_.load()) {
      failedIndex_ = index;
      failure_ = std::move(error);
    }
  }

  const std::vector<Entry>& entries_;
  const std::vector<std::vector<std::size_t>> groups_;
  const int root_;
  const std::filesystem::path& destination_;
  std::atomic<std::size_t> next_{0};
  std::atomic<zip_uint64_t> failedIndex_{std::numeric_limits<zip_uint64_t>::max()};
  std::mutex mutex_;
  std::exception_ptr failure_;
};

}  // namespace

void ExtractZipToDirectory(const std::filesystem::path& archive,
                           const std::filesystem::path& destination, std::size_t workers) {
  ZipHandle handle = OpenArchive(archive);
  const zip_int64_t count = zip_get_num_entries(handle.get(), 0);

  // Every name is judged before anything is written, so a hostile archive
  // leaves nothing behind.
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    entries.push_back(ReadEntry(handle.get(), static_cast<zip_uint64_t>(i), destination));
  }
  if (entries.empty()) return;

  // Folders first, in archive order, so that which path ends up a folder does
  // not depend on the order the files are written in.
  std::error_code error;
  std::filesystem::create_directories(destination, error);
  if (error) throw std::system_error(error, "cannot create folder " + Quoted(destination));
  UniqueFd root = Posix::Open(destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!root) ThrowSystemError(errno, "cannot open folder", destination);

  std::vector<std::vector<std::size_t>> groups;
  {
    // Released before the workers start: their archive handles set the peak.
    std::set<std::string> folders;
    std::map<std::string, std::size_t> groupOfPath;
    for (std::size_t position = 0; position < entries.size(); ++position) {
      const Entry& entry = entries[position];
      const std::size_t depth = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
      if (depth > 0 && folders.insert(Join(entry.parts, depth)).second) {
        OpenFolder(root.get(), entry.parts, depth, true, destination);
      }
      if (entry.directory) continue;
      auto [it, added] =
          groupOfPath.try_emplace(Join(entry.parts, entry.parts.size()), groups.size());
      if (added) groups.emplace_back();
      groups[it->second].push_back(position);
    }
  }
  if (groups.empty()) return;

  if (workers == 0) {
    workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
  }
  workers = std::min(workers, groups.size());

  // libzip handles are not shared between threads: each worker reads through
  // its own.
  std::vector<ZipHandle> handles;
  handles.push_back(std::move(handle));
  for (std::size_t i = 1; i < workers; ++i) {
    handles.push_back(OpenArchive(archive));
    if (zip_get_num_entries(handles.back().get(), 0) != count) {
      throw ZipError("ZIP archive " + Quoted(archive) + " changed while it was extracted");
    }
  }

  FileWriter writer(entries, std::move(groups), root.get(), destination);
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < workers; ++i) {
    threads.emplace_back([&writer, archive = handles[i].get()] { writer.Run(archive); });
  }
  writer.Run(handles[0].get());
  threads.clear();  // joins
  writer.RethrowFailure();
}

}  // namespace Quillmarsh::Platform
