#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace Quillmarsh::Platform {

/// A ZIP archive that cannot be read or holds an entry that is refused; the
/// message carries the library's words and the entry's name. Failures of the
/// file system are std::system_error instead.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Extracts every entry of the archive into destination, overwriting files,
/// creating destination and the folders below it only as entries need them
/// (an archive without entries leaves no folder). Every entry name is checked
/// before anything is written: a name that CheckEntryName refuses (absolute,
/// climbing out, into the updater's own folders, over the length and depth
/// bounds), and links, devices and pipes refuse the whole archive. Nothing
/// inside destination that is a link is followed. A failed allocation, in any
/// worker, comes out as std::bad_alloc like any other error. Each file is sent
/// on its way to the disk as it is closed, without waiting for it: a
/// FlushFileSystem afterwards then costs little.
/// Files are written by up to `workers` threads (0: the machine's hardware
/// threads, at most 8); what is reported does not depend on that number: of
/// several failing entries, the error of the first in the archive's order.
/// Gives the files whose entry records no Unix permission bits (an archive
/// made on Windows), relative to destination: they have the bits of any new
/// file, and the caller may know better.
std::vector<std::filesystem::path> ExtractZipToDirectory(const std::filesystem::path& archive,
                                                         const std::filesystem::path& destination,
                                                         std::size_t workers = 0);

}  // namespace Quillmarsh::Platform
