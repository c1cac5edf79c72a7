#include <zip.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/utf8_path.h"
#include "platform/zip_archive.h"
#include "platform/zip_entry_names.h"
#include "platform/zip_extraction_target.h"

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

std::string Quoted(const std::filesystem::path& path) { return "'" + Utf8FromPath(path) + "'"; }

ZipHandle OpenArchive(const std::filesystem::path& archive) {
  zip_error_t error;
  zip_error_init(&error);
  auto fail = [&]() -> ZipHandle {
    std::string message =
        "cannot open ZIP archive " + Quoted(archive) + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError(message);
  };
  zip_source_t* source = OpenArchiveSource(archive, &error);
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
  std::optional<unsigned> mode;  // recorded by a Unix-made archive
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
  CheckEntryNameForSystem(entry.name, entry.parts);
  auto refuse = [&](const std::string& why) {
    throw ZipError("entry '" + entry.name + "' " + why);
  };

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
    // The Unix file type and permission bits, as the ZIP format records them
    // whatever system reads the archive.
    constexpr unsigned kTypeMask = 0170000, kLink = 0120000, kFile = 0100000, kFolder = 0040000;
    const unsigned mode = attributes >> 16;
    const unsigned type = mode & kTypeMask;
    if (type == kLink) refuse("is a symbolic link; links are not extracted");
    if (type != 0 && type != kFile && type != kFolder) {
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

void ExtractFile(zip_t* archive, const Entry& entry, ExtractionTarget& target,
                 std::vector<char>& buffer) {
  // Opened before the target is touched, so an unsupported method or an
  // encrypted entry leaves any existing file alone.
  ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
  if (!source) {
    throw ZipError("cannot extract entry '" + entry.name +
                   "': " + zip_error_strerror(zip_get_error(archive)));
  }
  const std::unique_ptr<ExtractedFile> out = target.StartFile(entry.parts, entry.mode);
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), buffer.data(), buffer.size());
    if (read < 0) {
      throw ZipError("cannot extract entry '" + entry.name +
                     "': " + zip_file_strerror(source.get()));
    }
    if (read == 0) break;
    out->Write(buffer.data(), static_cast<std::size_t>(read));
  }
  out->Close();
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
             ExtractionTarget& target)
      : entries_(entries), groups_(std::move(groups)), target_(target) {}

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
          ExtractFile(archive, entry, target_, buffer);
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
  ExtractionTarget& target_;
  std::atomic<std::size_t> next_{0};
  std::atomic<zip_uint64_t> failedIndex_{std::numeric_limits<zip_uint64_t>::max()};
  std::mutex mutex_;
  std::exception_ptr failure_;
};

// The check: every entry read and its name judged before anything is
// written, so a hostile archive leaves nothing behind.
std::vector<Entry> CheckEntries(zip_t* archive, zip_int64_t count,
                                const std::filesystem::path& destination) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    entries.push_back(ReadEntry(archive, static_cast<zip_uint64_t>(i), destination));
  }
  return entries;
}

// The plan: every folder made first, in archive order, so that which path
// ends up a folder does not depend on the order the files are written in;
// then the files grouped by path, each group in archive order, one group per
// task of the workers. Paths are grouped by what the file system takes for
// the same name, so that entries which differ only where it does not look
// (letter case on Windows) are written by one worker, the later one last.
// Its sets are released before the workers start: their archive handles set
// the peak.
std::vector<std::vector<std::size_t>> MakeFoldersAndGroupFiles(const std::vector<Entry>& entries,
                                                               ExtractionTarget& target) {
  std::vector<std::vector<std::size_t>> groups;
  std::set<std::string> folders;
  std::map<std::string, std::size_t> groupOfPath;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const Entry& entry = entries[position];
    const std::size_t depth = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
    if (depth > 0 && folders.insert(PathKey(Join(entry.parts, depth))).second) {
      target.CreateFolders(entry.parts, depth);
    }
    if (entry.directory) continue;
    auto [it, added] =
        groupOfPath.try_emplace(PathKey(Join(entry.parts, entry.parts.size())), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(position);
  }
  return groups;
}

std::size_t WorkerCount(std::size_t requested, std::size_t groups) {
  if (requested == 0) {
    requested = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
  }
  return std::min(requested, groups);
}

// libzip handles are not shared between threads: each worker reads through
// its own, the first through the one the check read.
std::vector<ZipHandle> HandlesForWorkers(ZipHandle first, const std::filesystem::path& archive,
                                         zip_int64_t count, std::size_t workers) {
  std::vector<ZipHandle> handles;
  handles.push_back(std::move(first));
  for (std::size_t i = 1; i < workers; ++i) {
    handles.push_back(OpenArchive(archive));
    if (zip_get_num_entries(handles.back().get(), 0) != count) {
      throw ZipError("ZIP archive " + Quoted(archive) + " changed while it was extracted");
    }
  }
  return handles;
}

// The workers: one on this thread, the others on threads of their own.
void RunWorkers(FileWriter& writer, const std::vector<ZipHandle>& handles) {
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < handles.size(); ++i) {
    threads.emplace_back([&writer, archive = handles[i].get()] { writer.Run(archive); });
  }
  writer.Run(handles[0].get());
  threads.clear();  // joins
  writer.RethrowFailure();
}

// The files whose last entry, the one that is written last, records no
// permission bits.
std::vector<std::filesystem::path> FilesWithoutBits(
    const std::vector<Entry>& entries, const std::vector<std::vector<std::size_t>>& groups) {
  std::vector<std::filesystem::path> files;
  for (const std::vector<std::size_t>& group : groups) {
    const Entry& last = entries[group.back()];
    if (last.mode) continue;
    std::filesystem::path& file = files.emplace_back();
    for (const std::string& part : last.parts) file /= PathFromUtf8(part);
  }
  return files;
}

}  // namespace

std::vector<std::filesystem::path> ExtractZipToDirectory(const std::filesystem::path& archive,
                                                         const std::filesystem::path& destination,
                                                         std::size_t workers) {
  ZipHandle handle = OpenArchive(archive);
  const zip_int64_t count = zip_get_num_entries(handle.get(), 0);
  const std::vector<Entry> entries = CheckEntries(handle.get(), count, destination);
  if (entries.empty()) return {};

  const std::unique_ptr<ExtractionTarget> target = OpenExtractionTarget(destination);
  std::vector<std::vector<std::size_t>> groups = MakeFoldersAndGroupFiles(entries, *target);
  if (groups.empty()) return {};
  std::vector<std::filesystem::path> withoutBits = FilesWithoutBits(entries, groups);

  const std::vector<ZipHandle> handles =
      HandlesForWorkers(std::move(handle), archive, count, WorkerCount(workers, groups.size()));
  FileWriter writer(entries, std::move(groups), *target);
  RunWorkers(writer, handles);
  return withoutBits;
}

}  // namespace Quillmarsh::Platform
