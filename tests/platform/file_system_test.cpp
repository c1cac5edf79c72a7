// The file-system seam as both systems run it: paths of any length, given
// relative or absolute, read-only files, and links that deleting never
// follows.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/append_file.h"
#include "platform/input_file.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Quillmarsh::Platform;
using Quillmarsh::Testing::TempDir;

// Reads 256 bytes at a time until Read returns zero, which ends the loop.
std::string Read(const fs::path& file) {
  InputFile in(file);
  std::string content;
  std::array<std::byte, 256> buffer;
  while (const std::size_t size = in.Read(buffer)) {
    content.append(reinterpret_cast<const char*>(buffer.data()), size);
  }
  return content;
}

/// A new file with its folders.
void Write(const fs::path& file, const std::string& content) {
  // The folders come first, and on a new file the append is the whole content.
  CreateFolders(file.parent_path());
  AppendToFile(file, content);
}

/// Five folders of 60 characters: past Windows' classic 260, wherever the
/// temporary folder is.
fs::path LongRelativeFolder() {
  fs::path folder;
  // Letters a to e: 5 × 60 characters plus 4 separators gives 304 characters before the temporary
  // folder's own path is added.
  for (char letter = 'a'; letter < 'f'; ++letter) folder /= std::string(60, letter);
  return folder;
}

std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(Utf8FromPath(entry.Path.filename()));
  // Sorted, since the order of the listing is not relied on.
  std::sort(names.begin(), names.end());
  return names;
}

/// The working folder for as long as it lives.
class WorkingFolder {
 public:
  // Records the current folder before changing it, so the destructor can go back.
  explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if the old folder can no longer
    // be entered.
    fs::current_path(before_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path before_;
};

TEST(FileSystemTest, EveryOperationTakesPathsPastTheClassicLimit) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    TempDir dir;
    const WorkingFolder working(dir.path());
    // With the working folder set to dir, "." and dir name the same tree, whether the calls get it
    // relative or absolute.
    const fs::path base = relative ? fs::path(".") : dir.path();
    const fs::path deep = base / LongRelativeFolder();
    // Asserts that the absolute path is past 300 characters, whichever form the calls get.
    ASSERT_GT((dir.path() / LongRelativeFolder()).native().size(), 300u);

    CreateFolders(deep / "sub");
    CreateFolders(deep / "sub");  // an existing folder is fine
    AppendToFile(deep / "file.txt", "content");
    AppendToFile(deep / "sub" / "nested.txt", "nested");

    EXPECT_EQ(KindOf(deep), FileKind::Folder);
    EXPECT_EQ(KindOf(deep / "file.txt"), FileKind::Regular);
    EXPECT_EQ(KindOf(deep / "missing"), FileKind::Missing);
    EXPECT_TRUE(NameExists(deep / "file.txt"));
    EXPECT_FALSE(NameExists(deep / "missing"));
    EXPECT_EQ(Names(ListFolder(deep)), (std::vector<std::string>{"file.txt", "sub"}));
    // The paths come back under base, so in the relative pass they start with "." and compare
    // equal to deep's own form.
    std::vector<fs::path> files = ListFilesBelow(base);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{deep / "file.txt", deep / "sub" / "nested.txt"}));
    EXPECT_EQ(Read(deep / "sub" / "nested.txt"), "nested");
    // A ".." step through sub names the same file.
    EXPECT_TRUE(SameFile(deep / "file.txt", deep / "sub" / ".." / "file.txt"));
    EXPECT_FALSE(SameFile(deep / "file.txt", deep / "sub" / "nested.txt"));
    // FullPath resolves both the ".." and a relative base, so both passes give the same absolute
    // path.
    EXPECT_EQ(FullPath(deep / "sub" / ".." / "file.txt"),
              FullPath(dir.path()) / LongRelativeFolder() / "file.txt");

    RemoveFile(deep / "file.txt");
    RemoveFile(deep / "file.txt");  // nothing there is fine
    EXPECT_FALSE(NameExists(deep / "file.txt"));
    // The second removal finds nothing and does not throw.
    RemoveTree(base / std::string(60, 'a'));
    RemoveTree(base / std::string(60, 'a'));
    // Only the tree under base was made, so removing its first level empties base.
    EXPECT_EQ(ListFolder(base).size(), 0u);
  }
}

TEST(FileSystemTest, ReadOnlyFilesAreRemovedAndTheirOtherNamesStayReadOnly) {
  TempDir dir;
  Write(dir / "tree" / "single.dll", "single");
  Write(dir / "tree" / "linked.dll", "linked");
  // As the restore links a backup file into the installation.
  fs::create_hard_link(dir / "tree" / "linked.dll", dir / "installed.dll");
  Write(dir / "alone.dll", "alone");
  // Write permission is removed from all three files, the one with a second name included.
  for (const char* name : {"tree/single.dll", "tree/linked.dll", "alone.dll"}) {
    fs::permissions(dir / name,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }

  RemoveFile(dir / "alone.dll");
  RemoveTree(dir / "tree");

  EXPECT_FALSE(NameExists(dir / "alone.dll"));
  EXPECT_FALSE(NameExists(dir / "tree"));
  // The other name keeps the data and, being the same file, its read-only state.
  EXPECT_EQ(Read(dir / "installed.dll"), "linked");
  EXPECT_EQ(fs::status(dir / "installed.dll").permissions() & fs::perms::owner_write,
            fs::perms::none);
  // Write permission is given back so the folder can be removed afterwards.
  fs::permissions(dir / "installed.dll", fs::perms::owner_write, fs::perm_options::add);
}

TEST(FileSystemTest, LinksAreRemovedAsThemselvesAndNeverEntered) {
  TempDir dir;
  Write(dir / "outside" / "keep.txt", "keep");
  Write(dir / "tree" / "own.txt", "own");
  std::error_code error;
  fs::create_directory_symlink(dir / "outside", dir / "tree" / "folder link", error);
  // Also skipped when the call reports success but no name appears.
  if (error || !NameExists(dir / "tree" / "folder link")) {
    GTEST_SKIP() << "this system makes no symbolic links here (Wine's CreateSymbolicLinkW makes "
                    "nothing)";
  }
  fs::create_directory_symlink(dir / "outside", dir / "top link");

  const std::vector<FolderEntry> entries = ListFolder(dir / "tree");
  const auto link = std::find_if(entries.begin(), entries.end(), [](const FolderEntry& entry) {
    return entry.Path.filename() == "folder link";
  });
  ASSERT_NE(link, entries.end());
  // The entry is marked as a link and reports the kind of what it points to.
  EXPECT_TRUE(link->Link);
  EXPECT_EQ(link->Kind, FileKind::Folder);
  // The listing does not enter the link, so the file under "outside" is not among the results.
  EXPECT_EQ(ListFilesBelow(dir / "tree"), std::vector<fs::path>{dir / "tree" / "own.txt"});

  // Removing a link to a folder removes only the link.
  RemoveTree(dir / "top link");
  RemoveTree(dir / "tree");

  EXPECT_FALSE(NameExists(dir / "top link"));
  EXPECT_FALSE(NameExists(dir / "tree"));
  // The target's content survived both removals.
  EXPECT_EQ(Read(dir / "outside" / "keep.txt"), "keep");
}

}  // namespace
