/*
 * Tests the three ways of putting a file at a destination: copy, move and link. kWays runs each
 * test body once per way. Helpers list leftover temporary names, read modes and owners without
 * following links, and place a file on /dev/shm to force the cross-file-system path. The checks
 * cover content and mode bits; links, pipes and read-only files at the destination being replaced
 * without being opened; errors that name a path and keep the data; how owners and inode shortages
 * are handled; and that no .quillmarsh- temporary is ever left behind.
 */
#include "platform/file_replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/program_scope.h"
#include "tests/support/tmpfs_mount.h"
#include "tests/support/unprivileged.h"

namespace {

using Quillmarsh::Platform::CopyFileReplacing;
using Quillmarsh::Platform::LinkFileReplacing;
using Quillmarsh::Platform::MoveFileReplacing;
using Quillmarsh::Platform::MoveOptions;
using Quillmarsh::Testing::ImmutableFlag;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::TmpfsMount;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

using Replace = void (*)(const fs::path&, const fs::path&);

// Pairs a label, used in traces and by the error table's ways filter through its first letter,
// with one replacing function.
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
    // Only the prefix is matched, so a leftover temporary with any suffix is listed, and an empty
    // result means none was left.
    if (name.starts_with(".quillmarsh-")) names.push_back(name);
  }
  return names;
}

// symlink_status reports on a link itself, so a destination left as a link would show its own
// mode, not its target's.
fs::perms Mode(const fs::path& path) { return fs::symlink_status(path).permissions(); }

using Owner = std::pair<uid_t, gid_t>;

Owner OwnerOf(const fs::path& path) {
  // lstat, like lchown below, acts on a link instead of following it; EXPECT is used because
  // gtest's ASSERT cannot be used in a function that returns a value.
  struct stat file {};
  EXPECT_EQ(::lstat(path.c_str(), &file), 0) << path;
  return {file.st_uid, file.st_gid};
}

void Chown(const fs::path& path, Owner owner) {
  ASSERT_EQ(::lchown(path.c_str(), owner.first, owner.second), 0) << path;
}

/// A file on another file system than the test's folder, removed at the end.
class FileElsewhere {
 public:
  // Only builds the path and leaves writing the file to the test; the temporary folder's name in
  // it keeps runs apart, and removing is harmless when the file was never made or was moved away.
  explicit FileElsewhere(const TempDir& dir, const char* name)
      : path_(fs::path("/dev/shm") / ("quill-" + dir.path().filename().string() + "-" + name)) {}
  ~FileElsewhere() { fs::remove(path_); }
  FileElsewhere(const FileElsewhere&) = delete;
  FileElsewhere& operator=(const FileElsewhere&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(FileReplaceTest, CreatesOrReplacesTheDestinationWithTheSourcesBits) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string large(3 * 1024 * 1024 + 17, 'q');
    WriteFile(dir / "large", large);
    // Each file gets its own mode, so the checks can show the destination takes the source's bits:
    // existing starts at 0600 and must end at 0755.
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
  // Inode numbers show what each way produced: link and move keep the source's file, copy makes a
  // new one, and the move leaves no source behind.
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
    // 04755 includes the set-user-ID bit, and the result must drop it and keep 0755.
    fs::permissions(shm, fs::perms(04755));
    WriteFile(dir / "copy", "old");

    way.replace(shm, dir / "copy");

    // Every way, move included, must copy across file systems and so leave the source in place.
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
  // Each case lays out one kind of entry at the destination; outside is a path beside the install
  // folder that links may point to, and some cases never create it.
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
      // Recorded before the replace, so the check below shows the way neither created nor removed
      // the outside file.
      const bool outsideExisted = fs::exists(outside);

      way.replace(dir / "package" / "file", destination);

      // symlink_status does not follow links, so a destination still left as a link or a pipe
      // fails here.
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
  // Rows hold for all three ways unless narrowed: the self-copy and hard-link rows run for copy
  // only.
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
      // Skips a row whose ways string lacks this way's first letter.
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
  // After every refused row, the data, the hard link, the folder link and the empty folder must be
  // as before, and no out file may exist.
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
  // The mount is small enough that the 2 MiB source fills it, giving a failure after the temporary
  // was made.
  TmpfsMount disk(dir / "disk", 1);
  if (!disk.Supported()) GTEST_SKIP() << disk.Reason();
  WriteFile(dir / "large", std::string(2 * 1024 * 1024, 'n'));
  WriteFile(dir / "small", "new");
  WriteFile(dir / "disk" / "full", "old");
  WriteFile(dir / "disk" / "locked", "old");
  // With the immutable attribute set, the temporary can still be written, but renaming it over
  // locked fails with operation_not_permitted.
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
        // These failures are reported against the destination, unlike the source errors in the
        // earlier table.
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
      // The failed read must come back as io_error naming the source, and the destination must
      // keep its old content.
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
  // backup and current share the small disk, so a link between them needs no data blocks.
  WriteFile(dir / "disk" / "backup", std::string(512 * 1024, 'b'));
  WriteFile(dir / "disk" / "current", "new");
  // Fill what is left.
  try {
    // This write is expected to fail part way; the exception is swallowed because only filling the
    // disk matters.
    WriteFile(dir / "disk" / "filler", std::string(1024 * 1024, 'f'));
  } catch (const std::exception&) {
  }
  // Shows the disk is full: a 512 KiB copy has no room, so the link below can succeed only because
  // it writes no data.
  ASSERT_THROW(CopyFileReplacing(dir / "disk" / "backup", dir / "disk" / "current"),
               std::system_error);

  LinkFileReplacing(dir / "disk" / "backup", dir / "disk" / "current");

  EXPECT_EQ(ReadFile(dir / "disk" / "current"), std::string(512 * 1024, 'b'));
  EXPECT_EQ(ReadFile(dir / "disk" / "backup"), std::string(512 * 1024, 'b'));
  EXPECT_EQ(Temporaries(dir / "disk"), std::vector<std::string>{});
}

// A file whose package recorded no permission bits is given those of
// another, on either of the move's two paths; with none there it keeps its
// own.
TEST(FileReplaceTest, AMoveCanTakeTheBitsOfAnotherFile) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  struct Case {
    const char* name;
    const char* from;           // the file whose bits are asked for, below the folder
    fs::perms destinationBits;  // of an existing destination; none: no destination
    fs::perms expected;
  };
  // The replaced destination keeps its 0755, another file's 0750 is taken over, and with the named
  // file absent or nothing named, the source's own 0604 stays.
  const Case cases[] = {
      {"the file it replaces", "destination", fs::perms(0755), fs::perms(0755)},
      {"another file", "updater", fs::perms::none, fs::perms(0750)},
      {"a file that is not there", "missing", fs::perms::none, fs::perms(0604)},
      {"nothing asked", "", fs::perms(0755), fs::perms(0604)},
  };
  // across puts the source on /dev/shm, so the move has to copy; the bits must come out the same
  // on both paths.
  for (const bool across : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(across ? "across file systems, " : "one file system, ") + c.name);
      TempDir dir;
      FileElsewhere elsewhere(dir, "source");
      const fs::path source = across ? elsewhere.path() : dir / "source";
      WriteFile(source, "new");
      fs::permissions(source, fs::perms(0604));
      WriteFile(dir / "updater", "running updater");
      fs::permissions(dir / "updater", fs::perms(0750));
      if (c.destinationBits != fs::perms::none) {
        WriteFile(dir / "destination", "old");
        fs::permissions(dir / "destination", c.destinationBits);
      }

      MoveFileReplacing(source, dir / "destination",
                        {.PermissionsFrom = *c.from ? dir / c.from : fs::path()});

      EXPECT_EQ(ReadFile(dir / "destination"), "new");
      EXPECT_EQ(Mode(dir / "destination"), c.expected);
      // The file whose bits are borrowed must itself stay unchanged.
      EXPECT_EQ(Mode(dir / "updater"), fs::perms(0750));
      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
  }
}

// tmpfs counts every hard link as an inode: with none left, the restore's
// link fails, and the backup's file itself takes the name instead.
TEST(FileReplaceTest, ALinkWithoutAnInodeLeftBecomesARename) {
  TempDir dir;
  TmpfsMount disk(dir / "disk", 1);
  if (!disk.Supported()) GTEST_SKIP() << disk.Reason();
  WriteFile(dir / "disk" / "backup", "old bytes");
  fs::permissions(dir / "disk" / "backup", fs::perms(0640));
  WriteFile(dir / "disk" / "other", "other backup");
  WriteFile(dir / "disk" / "current", "package bytes");
  const bool root = ::geteuid() == 0;
  // As root, current is given to another user, so the check below can show that this owner passes
  // to the backup's file that takes the name.
  if (root) Chown(dir / "disk" / "current", {65534, 65534});
  // Caps the inodes at the number in use, so no new link can be made; the probe link confirms it
  // fails with ENOSPC.
  ASSERT_TRUE(disk.LimitInodes(disk.UsedInodes()));
  ASSERT_NE(::link((dir / "disk" / "other").c_str(), (dir / "disk" / "probe").c_str()), 0);
  ASSERT_EQ(errno, ENOSPC) << "a link needs an inode here";

  LinkFileReplacing(dir / "disk" / "backup", dir / "disk" / "current");

  EXPECT_EQ(ReadFile(dir / "disk" / "current"), "old bytes");
  // The backup's own mode 0640 carries over because its file, not a copy, took the name.
  EXPECT_EQ(Mode(dir / "disk" / "current"), fs::perms(0640));
  if (root) {
    EXPECT_EQ(OwnerOf(dir / "disk" / "current"), Owner(65534, 65534));
  }
  EXPECT_FALSE(fs::exists(dir / "disk" / "backup")) << "moved, not linked";
  EXPECT_EQ(ReadFile(dir / "disk" / "other"), "other backup");
  EXPECT_EQ(Temporaries(dir / "disk"), std::vector<std::string>{});
}

// Run as root over a user's files: a replacement keeps the owner and group of
// the name it replaces, and a new name keeps the source's (so a backup copy
// keeps who owned the original), on every way and both paths of each.
TEST(FileReplaceTest, ReplacementsKeepTheOwnerOfWhatTheyReplace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  // Three distinct owner pairs; the case where nothing stood leaves its destination owner unused.
  const Owner root{0, 0}, user{65534, 65534}, other{65533, 65532};
  struct Case {
    const char* name;
    Owner source;
    bool replaces;
    Owner destination;
    Owner expected;
  };
  const Case cases[] = {
      {"over a user's file", root, true, user, user},
      {"over another user's file", user, true, other, other},
      {"where nothing stood", user, false, {}, user},
  };
  for (const Way& way : kWays) {
    for (const bool across : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(way.name) + (across ? ", across file systems, " : ", ") + c.name);
        TempDir dir;
        FileElsewhere elsewhere(dir, "source");
        const fs::path source = across ? elsewhere.path() : dir / "source";
        WriteFile(source, "new");
        fs::permissions(source, fs::perms(0750));
        Chown(source, c.source);
        if (c.replaces) {
          WriteFile(dir / "destination", "old");
          fs::permissions(dir / "destination", fs::perms(0600));
          Chown(dir / "destination", c.destination);
        }

        way.replace(source, dir / "destination");

        EXPECT_EQ(ReadFile(dir / "destination"), "new");
        EXPECT_EQ(OwnerOf(dir / "destination"), c.expected);
        EXPECT_EQ(Mode(dir / "destination"), fs::perms(0750)) << "the owner does not cost bits";
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
      }
    }
  }
}

// A process that may not give its files away keeps them: that is no error.
TEST(FileReplaceTest, AProcessThatMayNotSetTheOwnerKeepsItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to lay out a file of someone else's";
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    // Opened to every user, so the unprivileged process can create the temporary and rename it in
    // this folder.
    fs::permissions(dir.path(), fs::perms(0777));
    WriteFile(dir / "source", "new");
    WriteFile(dir / "destination", "old");
    // Only the source is given away. The destination stays root's, which the unprivileged process
    // may not give a file to, so the replacement keeps the source's owner, as the check below
    // expects.
    Chown(dir / "source", {65534, 65534});

    // The replace runs in another process under another user, and its exit code comes back here;
    // catching every exception turns a thrown failure into exit code 1, and -1 means the process
    // could not be run.
    const int exitCode = Quillmarsh::Testing::RunAsNobody([&] {
      try {
        way.replace(dir / "source", dir / "destination");
        return 0;
      } catch (const std::exception&) {
        return 1;
      }
    });

    ASSERT_NE(exitCode, -1) << "could not run as nobody";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "destination"), "new");
    EXPECT_EQ(OwnerOf(dir / "destination"), Owner(65534, 65534));
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
