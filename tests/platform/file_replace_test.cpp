#include "platform/file_replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/program_scope.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using Quillmarsh::Platform::CopyFileReplacing;
using Quillmarsh::Platform::LinkFileReplacing;
using Quillmarsh::Platform::MoveFileReplacing;
using Quillmarsh::Testing::ImmutableFlag;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::TmpfsMount;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

using Replace = void (*)(const fs::path&, const fs::path&);

struct Way {
  const char* name;
  Replace replace;
};
const Way kWays[] = {
    {"copy", CopyFileReplacing}, {"move", MoveFileReplacing}, {"link", LinkFileReplacing}};

/// The temporary names left in folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".quillmarsh-")) names.push_back(name);
  }
  return names;
}

fs::perms Mode(const fs::path& path) { return fs::symlink_status(path).permissions(); }

TEST(FileReplaceTest, CreatesOrReplacesTheDestinationWithTheSourcesBits) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string large(3 * 1024 * 1024 + 17, 'q');
    WriteFile(dir / "large", large);
    fs::permissions(dir / "large", fs::perms(0750));
    WriteFile(dir / "short", "new");
    fs::permissions(dir / "short", fs::perms(0755));
    WriteFile(dir / "existing", "a much longer old content");
    fs::permissions(dir / "existing", fs::perms(0600));
    // A second name of the old file shows whether it was written in place.
    fs::create_hard_link(dir / "existing", dir / "old name");

    way.replace(dir / "large", dir / "copy");
    way.replace(dir / "short", dir / "existing");

    EXPECT_EQ(ReadFile(dir / "copy"), large);
    EXPECT_EQ(Mode(dir / "copy"), fs::perms(0750));
    EXPECT_EQ(ReadFile(dir / "existing"), "new");
    EXPECT_EQ(Mode(dir / "existing"), fs::perms(0755));
    EXPECT_EQ(ReadFile(dir / "old name"), "a much longer old content");
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileReplaceTest, EachWayKeepsOrConsumesTheSource) {
  TempDir dir;
  WriteFile(dir / "source", "content");
  struct stat source;
  ASSERT_EQ(::stat((dir / "source").c_str(), &source), 0);

  LinkFileReplacing(dir / "source", dir / "linked");
  LinkFileReplacing(dir / "source", dir / "linked");  // already in place: nothing to do
  CopyFileReplacing(dir / "source", dir / "copied");
  MoveFileReplacing(dir / "source", dir / "moved");

  struct stat linked, copied, moved;
  ASSERT_EQ(::stat((dir / "linked").c_str(), &linked), 0);
  ASSERT_EQ(::stat((dir / "copied").c_str(), &copied), 0);
  ASSERT_EQ(::stat((dir / "moved").c_str(), &moved), 0);
  EXPECT_EQ(linked.st_ino, source.st_ino) << "one file under two names";
  EXPECT_NE(copied.st_ino, source.st_ino);
  EXPECT_EQ(moved.st_ino, source.st_ino) << "renamed on one file system";
  EXPECT_FALSE(fs::exists(dir / "source"));
  EXPECT_EQ(ReadFile(dir / "copied"), "content");
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

TEST(FileReplaceTest, CopiesAcrossFileSystemsAndKeepsTheSource) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const fs::path shm = fs::path("/dev/shm") / ("quill-copy-" + dir.path().filename().string());
    WriteFile(shm, std::string(600000, 'z'));
    fs::permissions(shm, fs::perms(04755));
    WriteFile(dir / "copy", "old");

    way.replace(shm, dir / "copy");

    EXPECT_TRUE(fs::exists(shm));
    fs::remove(shm);
    EXPECT_EQ(ReadFile(dir / "copy"), std::string(600000, 'z'));
    EXPECT_EQ(Mode(dir / "copy"), fs::perms(0755)) << "read, write and execute bits only";
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

// Whatever stands at the destination is replaced by the rename, never opened:
// a link is not written through, a pipe cannot block.
TEST(FileReplaceTest, ReplacesLinksAndSpecialFilesWithoutOpeningThem) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& destination, const fs::path& outside)> arrange;
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const fs::path& destination, const fs::path& outside) {
         WriteFile(outside, "outside");
         fs::create_symlink(outside, destination);
       }},
      {"a dangling link",
       [](const fs::path& destination, const fs::path& outside) {
         fs::create_symlink(outside, destination);
       }},
      {"a hard link to a file elsewhere",
       [](const fs::path& destination, const fs::path& outside) {
         WriteFile(outside, "outside");
         fs::create_hard_link(outside, destination);
       }},
      {"a named pipe", [](const fs::path& destination,
                          const fs::path&) { ASSERT_EQ(::mkfifo(destination.c_str(), 0644), 0); }},
      {"a read-only file",
       [](const fs::path& destination, const fs::path&) {
         WriteFile(destination, "old");
         fs::permissions(destination, fs::perms(0444));
       }},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      TempDir dir;
      WriteFile(dir / "package" / "file", "new");
      fs::create_directory(dir / "install");
      const fs::path destination = dir / "install" / "file";
      const fs::path outside = dir / "outside";
      c.arrange(destination, outside);
      const bool outsideExisted = fs::exists(outside);

      way.replace(dir / "package" / "file", destination);

      EXPECT_EQ(fs::symlink_status(destination).type(), fs::file_type::regular);
      EXPECT_EQ(ReadFile(destination), "new");
      EXPECT_EQ(fs::exists(outside), outsideExisted);
      if (outsideExisted) {
        EXPECT_EQ(ReadFile(outside), "outside");
      }
      EXPECT_EQ(Temporaries(dir / "install"), std::vector<std::string>{});
    }
  }
}

TEST(FileReplaceTest, ErrorsNameTheFileAndKeepTheData) {
  TempDir dir;
  WriteFile(dir / "file", "content");
  fs::create_hard_link(dir / "file", dir / "link");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "folder link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

  struct Case {
    /// The ways the row holds for: c(opy), m(ove), l(ink).
    std::string ways;
    fs::path source;
    fs::path destination;
    std::errc expected;
    fs::path named;
  };
  const Case cases[] = {
      {"cml", dir / "missing", dir / "out", std::errc::no_such_file_or_directory, dir / "missing"},
      {"cml", dir / "folder", dir / "out", std::errc::is_a_directory, dir / "folder"},
      {"cml", dir / "pipe", dir / "out", std::errc::invalid_argument, dir / "pipe"},
      {"cml", dir / "file", dir / "folder", std::errc::is_a_directory, dir / "folder"},
      // A folder link is kept as the user made it.
      {"cml", dir / "file", dir / "folder link", std::errc::is_a_directory, dir / "folder link"},
      {"cml", dir / "file", dir / "no" / "out", std::errc::no_such_file_or_directory,
       dir / "no" / "out"},
      {"c", dir / "file", dir / "file", std::errc::invalid_argument, dir / "file"},
      {"c", dir / "file", dir / "link", std::errc::invalid_argument, dir / "file"},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      if (c.ways.find(way.name[0]) == std::string::npos) continue;
      SCOPED_TRACE(std::string(way.name) + ": " + c.source.string() + " -> " +
                   c.destination.string());
      try {
        way.replace(c.source, c.destination);
        ADD_FAILURE() << "replaced";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), c.expected);
        EXPECT_THAT(e.what(), HasSubstr("'" + c.named.string() + "'"));
      }
    }
  }
  EXPECT_EQ(ReadFile(dir / "file"), "content");
  EXPECT_EQ(ReadFile(dir / "link"), "content");
  EXPECT_TRUE(fs::is_symlink(dir / "folder link"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

// A failure after the temporary file was made: the old destination stays
// whole and the temporary is gone.
TEST(FileReplaceTest, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  TmpfsMount disk(dir / "disk", 1);
  if (!disk.Supported()) GTEST_SKIP() << disk.Reason();
  WriteFile(dir / "large", std::string(2 * 1024 * 1024, 'n'));
  WriteFile(dir / "small", "new");
  WriteFile(dir / "disk" / "full", "old");
  WriteFile(dir / "disk" / "locked", "old");
  ImmutableFlag locked(dir / "disk" / "locked");
  if (!locked.Supported()) GTEST_SKIP() << "no immutable attribute on a tmpfs here";

  struct Case {
    const char* name;
    fs::path source;
    fs::path destination;
    std::errc expected;
  };
  // The sources lie on another file system, so each way has to copy.
  const Case cases[] = {
      {"the disk fills up", dir / "large", dir / "disk" / "full", std::errc::no_space_on_device},
      {"the destination cannot be replaced", dir / "small", dir / "disk" / "locked",
       std::errc::operation_not_permitted},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      try {
        way.replace(c.source, c.destination);
        ADD_FAILURE() << "replaced";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), c.expected);
        EXPECT_THAT(e.what(), HasSubstr("'" + c.destination.string() + "'"));
      }
      EXPECT_EQ(ReadFile(c.destination), "old");
      EXPECT_EQ(Temporaries(dir / "disk"), std::vector<std::string>{});
    }
  }
}

TEST(FileReplaceTest, ASourceThatCannotBeReadLeavesNoTemporary) {
  TempDir dir;
  WriteFile(dir / "destination", "old");
  // A regular file in the OS's eyes whose first read fails.
  const fs::path unreadable = "/proc/self/mem";

  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    try {
      way.replace(unreadable, dir / "destination");
      ADD_FAILURE() << "replaced";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::io_error);
      EXPECT_THAT(e.what(), HasSubstr("'" + unreadable.string() + "'"));
    }
    EXPECT_EQ(ReadFile(dir / "destination"), "old");
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileReplaceTest, ALinkNeedsNoFreeSpace) {
  TempDir dir;
  TmpfsMount disk(dir / "disk", 1);
  if (!disk.Supported()) GTEST_SKIP() << disk.Reason();
  WriteFile(dir / "disk" / "backup", std::string(512 * 1024, 'b'));
  WriteFile(dir / "disk" / "current", "new");
  // Fill what is left.
  try {
    WriteFile(dir / "disk" / "filler", std::string(1024 * 1024, 'f'));
  } catch (const std::exception&) {
  }
  ASSERT_THROW(CopyFileReplacing(dir / "disk" / "backup", dir / "disk" / "current"),
               std::system_error);

  LinkFileReplacing(dir / "disk" / "backup", dir / "disk" / "current");

  EXPECT_EQ(ReadFile(dir / "disk" / "current"), std::string(512 * 1024, 'b'));
  EXPECT_EQ(ReadFile(dir / "disk" / "backup"), std::string(512 * 1024, 'b'));
  EXPECT_EQ(Temporaries(dir / "disk"), std::vector<std::string>{});
}

}  // namespace
