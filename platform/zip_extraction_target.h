#pragma once

#include <zip.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quillmarsh::Platform {

// The file-system side of a ZIP extraction, one backend per system. The
// reading of the archive, the checks of every entry, the order of folders and
// files and the parallel workers are shared (zip_archive_libzip.cpp); only
// how a folder or a file comes into being below the destination differs.

/// One file being written. Closed explicitly, so that a late write error is
/// reported; dropped without Close after an error.
class ExtractedFile {
 public:
  virtual ~ExtractedFile() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Close() = 0;
};

/// The destination folder, opened once; used by several workers at a time.
/// Names are UTF-8 and have passed CheckEntryName. Nothing below the
/// destination that is a link is followed.
class ExtractionTarget {
 public:
  virtual ~ExtractionTarget() = default;
  /// Makes sure the folders parts[0..count) exist below the destination.
  virtual void CreateFolders(const std::vector<std::string>& parts, std::size_t count) = 0;
  /// Replaces whatever stands at parts (never writing through it) with a new,
  /// empty file; mode holds the permission bits a Unix-made archive recorded.
  virtual std::unique_ptr<ExtractedFile> StartFile(const std::vector<std::string>& parts,
                                                   std::optional<unsigned> mode) = 0;
};

/// Creates destination with its missing parents and opens it.
std::unique_ptr<ExtractionTarget> OpenExtractionTarget(const std::filesystem::path& destination);

/// A libzip source that reads the archive file; nullptr with error set when
/// it cannot be made.
zip_source_t* OpenArchiveSource(const std::filesystem::path& archive, zip_error_t* error);

/// The form of a path below the destination ('/'-separated, UTF-8) under
/// which this system's file system tells names apart: two paths with the same
/// key are one file or folder. POSIX: the path itself; Windows: the path
/// upper-cased as Windows compares file names.
std::string PathKey(const std::string& path);

/// Refuses, with a ZipError, a checked entry name that this system cannot
/// hold as a plain file or folder name.
void CheckEntryNameForSystem(const std::string& name, const std::vector<std::string>& parts);

}  // namespace Quillmarsh::Platform
