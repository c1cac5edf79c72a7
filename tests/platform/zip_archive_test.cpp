/*
 * Tests ExtractZipToDirectory on archives made by the system zip tool and on hand-built bytes from
 * ZipBytes, each inside a fresh temporary root made in SetUp. Snapshot turns a tree into a map
 * from relative path to bytes, "<dir>" or "<link>", so whole trees compare in one expectation.
 * ExpectRefused runs an extraction that must fail and checks that nothing under the root changed
 * and no destination exists. Cases cover round trips across compression methods and worker counts,
 * overwriting, links, path normalisation, refused and broken entries, mode bits, duplicate paths
 * and which error is reported first.
 */
#include "platform/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/random_bytes.h"

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are created first, so a test can write a deep path in one call; the temporary
// stream is flushed and closed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Every path below root (links not followed), with a file's bytes or "<dir>"
/// or "<link>", so two listings compare as whole trees.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // A root that does not exist gives an empty map, which is what a destination that was never made
  // compares equal to.
  if (!fs::exists(fs::symlink_status(root))) return tree;
  // The iterator does not descend into directory links by default, so a link is recorded as
  // "<link>" and its target is never listed.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    if (item.is_symlink()) {
      tree[relative] = "<link>";
    } else if (item.is_directory()) {
      tree[relative] = "<dir>";
    } else {
      tree[relative] = ReadFile(item.path());
    }
  }
  return tree;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  // lstat reports the link itself, not its target; the mask keeps the permission, set-ID and
  // sticky bits and drops the file type.
  return info.st_mode & 07777;
}

mode_t DefaultFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and put straight back; with mask
  // 022 the default file mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

/// Runs the zip tool inside folder.
void ZipTool(const fs::path& folder, const fs::path& archive, const std::string& options,
             const std::string& inputs) {
  // Paths are single-quoted so blanks survive the shell; options and inputs go unquoted so they
  // can hold several words, such as "-P pw" or "a.txt passwd".
  const std::string line =
      "cd '" + folder.string() + "' && zip -q " + options + " '" + archive.string() + "' " + inputs;
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

using Testing::RandomBytes;

/// Builds archive bytes by hand, for entries no honest tool writes.
class ZipBytes {
 public:
  struct Entry {
    std::string name;
    std::string data;
    std::uint16_t method = 0;    // stored
    std::uint32_t unixMode = 0;  // 0: made on MS-DOS, no mode recorded
    bool wrongCrc = false;
  };

  ZipBytes& Add(Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }

  // Each entry adds a local header, its name and its data to out, and a central record holding
  // that header's offset to central; the central records then follow the entries, closed by an end
  // record with the entry count, central size and central offset. The data is written as given
  // with both sizes equal, so a non-zero method only labels bytes that were never compressed.
  std::string Bytes() const {
    std::string out;
    std::string central;
    for (const Entry& e : entries_) {
      // Flipping the lowest bit guarantees a recorded CRC that differs from the real one.
      const std::uint32_t crc = Crc32(e.data) ^ (e.wrongCrc ? 1u : 0u);
      // Taken before the header is written, since that is where the central record must point.
      const auto offset = static_cast<std::uint32_t>(out.size());
      const auto size = static_cast<std::uint32_t>(e.data.size());
      const auto nameSize = static_cast<std::uint16_t>(e.name.size());
      Put32(out, 0x04034b50);
      Put16(out, 20), Put16(out, 0x0800), Put16(out, e.method), Put16(out, 0), Put16(out, 0x21);
      Put32(out, crc), Put32(out, size), Put32(out, size);
      Put16(out, nameSize), Put16(out, 0);
      out += e.name + e.data;

      Put32(central, 0x02014b50);
      // The made-by value differs when a mode is given, and the mode itself goes in the upper 16
      // bits of the 32-bit field written below; a mode of 0 leaves both at their no-mode form.
      Put16(central, e.unixMode != 0 ? 0x0314 : 0x0014), Put16(central, 20);
      Put16(central, 0x0800), Put16(central, e.method), Put16(central, 0), Put16(central, 0x21);
      Put32(central, crc), Put32(central, size), Put32(central, size);
      Put16(central, nameSize), Put16(central, 0), Put16(central, 0), Put16(central, 0);
      Put16(central, 0), Put32(central, e.unixMode << 16), Put32(central, offset);
      central += e.name;
    }
    // The central directory starts right after the last entry's data.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(entries_.size()));
    Put16(out, static_cast<std::uint16_t>(entries_.size()));
    Put32(out, static_cast<std::uint32_t>(central.size())), Put32(out, centralOffset);
    Put16(out, 0);
    return out;
  }

 private:
  // Fields are written little-endian: low byte first, and Put32 writes the low half first.
  static void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  }
  static void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xffff));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
  }
  // Bitwise CRC-32, one bit per step; (0u - (crc & 1u)) is all ones when the low bit is set and
  // zero otherwise, so the constant is XORed in only then. The value starts at all ones and is
  // inverted at the end.
  static std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (char c : data) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  }

  std::vector<Entry> entries_;
};

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zip_archive_test_XXXXXX").string();
    // mkdtemp replaces the six X's with a unique name and creates the folder, so every test gets
    // its own root; "src" is created, "out" is not, so tests can check the destination is never
    // made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    archive_ = root_ / "archive.zip";
    destination_ = root_ / "out";
    source_ = root_ / "src";
    fs::create_directories(source_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The tool runs inside source_, so entry names are relative to it; the default input "." takes
  // the whole folder when "-r" is given.
  void Zip(const std::string& options, const std::string& inputs = ".") {
    ZipTool(source_, archive_, options, inputs);
  }

  /// The archive must be refused with a message that holds `expected`, and
  /// leave the temporary root exactly as it was.
  void ExpectRefused(std::size_t workers, const std::string& expected) {
    // The snapshot covers the whole root, archive included, so a stray file or partial output
    // anywhere shows up.
    const auto before = Snapshot(root_);
    try {
      ExtractZipToDirectory(archive_, destination_, workers);
      ADD_FAILURE() << "no error; expected one with: " << expected;
    } catch (const ZipError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(root_), before);
    // symlink_status, so not even a dangling link may stand at the destination.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination_)));
  }

  fs::path root_;
  fs::path archive_;
  fs::path destination_;
  fs::path source_;
};

struct ToolCase {
  const char* label;
  const char* options;
  std::size_t workers;
  // Names the case by its label in test output instead of dumping its bytes.
  friend void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }
};

class ZipToolRoundTrip : public ZipArchiveTest, public ::testing::WithParamInterface<ToolCase> {};

// A tree made by the zip tool comes back whole: nested and empty folders,
// Unicode names, a file larger than the copy buffer, modes as recorded.
TEST_P(ZipToolRoundTrip, ExtractsTheWholeTree) {
  WriteFile(source_ / "readme.txt", "hello\n");
  WriteFile(source_ / "bin/tool", "#!/bin/sh\necho hi\n");
  WriteFile(source_ / "data/deep/er/still/file.bin", RandomBytes(1 << 20, 7));
  WriteFile(source_ / "data/private.key", "secret");
  WriteFile(source_ / "Skins/Brindlecove/ünïcödé файл 日本.txt", "unicode");
  for (unsigned i = 0; i < 40; ++i) {
    WriteFile(source_ / "many" / ("f" + std::to_string(i)), RandomBytes(100 + i, i));
  }
  fs::create_directories(source_ / "empty/folder");
  fs::permissions(source_ / "bin/tool", fs::perms(0755));
  fs::permissions(source_ / "data/private.key", fs::perms(0600));
  // Every case recurses; "-0" stores without compression and "-fz" writes the Zip64 form.
  Zip(std::string("-r ") + GetParam().options);
  const auto before = Snapshot(root_);

  ExtractZipToDirectory(archive_, destination_, GetParam().workers);

  EXPECT_EQ(Snapshot(destination_), Snapshot(source_));
  EXPECT_EQ(ModeOf(destination_ / "bin/tool"), 0755u);
  EXPECT_EQ(ModeOf(destination_ / "data/private.key"), 0600u);
  // Once everything under "out" is dropped, the root must match its earlier snapshot, so
  // extraction leaves nothing beside the destination.
  auto after = Snapshot(root_);
  std::erase_if(after, [](const auto& item) { return item.first.starts_with("out"); });
  EXPECT_EQ(after, before);
}

// Each archive form runs with one worker and, for deflate and Zip64, with several, so serial and
// parallel writing give the same tree.
INSTANTIATE_TEST_SUITE_P(Archives, ZipToolRoundTrip,
                         ::testing::Values(ToolCase{"Deflate", "", 1},
                                           ToolCase{"DeflateParallel", "", 8},
                                           ToolCase{"Stored", "-0", 3}, ToolCase{"Zip64", "-fz", 1},
                                           ToolCase{"Zip64Parallel", "-fz", 4}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(ZipArchiveTest, OverwritesExistingFilesAndKeepsOthers) {
  WriteFile(source_ / "a.txt", "new");
  WriteFile(source_ / "sub/b.txt", "new b");
  Zip("-r");
  // The old file is longer than the new one, so anything short of a full replacement would leave
  // old bytes after "new".
  WriteFile(destination_ / "a.txt", "old and much longer");
  WriteFile(destination_ / "sub/b.txt", "old b");
  WriteFile(destination_ / "keep.txt", "kept");

  ExtractZipToDirectory(archive_, destination_);

  EXPECT_EQ(ReadFile(destination_ / "a.txt"), "new");
  EXPECT_EQ(ReadFile(destination_ / "sub/b.txt"), "new b");
  EXPECT_EQ(ReadFile(destination_ / "keep.txt"), "kept");
}

// A link standing at a file's path is replaced, never written through; a link
// standing at a folder's path is refused, never followed.
TEST_F(ZipArchiveTest, NeverFollowsLinksInsideTheDestination) {
  const fs::path outside = root_ / "outside";
  WriteFile(outside / "target.txt", "untouched");
  WriteFile(source_ / "file.txt", "from archive");
  Zip("", "file.txt");
  fs::create_directories(destination_);
  // The entry's path already holds a link to a file outside the destination.
  fs::create_symlink(outside / "target.txt", destination_ / "file.txt");

  ExtractZipToDirectory(archive_, destination_);
  EXPECT_FALSE(fs::is_symlink(destination_ / "file.txt"));
  EXPECT_EQ(ReadFile(destination_ / "file.txt"), "from archive");
  EXPECT_EQ(ReadFile(outside / "target.txt"), "untouched");

  WriteFile(source_ / "dir/inner.txt", "from archive");
  fs::remove(archive_);
  Zip("-r", "dir");
  // Now the folder the entry needs is a link to outside; extraction must throw and the outside
  // tree must not change.
  fs::create_directory_symlink(outside, destination_ / "dir");
  const auto before = Snapshot(outside);
  EXPECT_THROW(ExtractZipToDirectory(archive_, destination_), std::system_error);
  EXPECT_EQ(Snapshot(outside), before);
}

TEST_F(ZipArchiveTest, BackslashesSeparateAndInnerDotDotStaysInside) {
  // Backslashes act as separators, "win\" becomes a folder, "a/../b.txt" collapses to b.txt, and
  // "." and empty segments are dropped.
  WriteFile(archive_, ZipBytes()
                          .Add({.name = "dir\\sub\\file.txt", .data = "one"})
                          .Add({.name = "win\\", .data = ""})
                          .Add({.name = "a/../b.txt", .data = "two"})
                          .Add({.name = "./c//d.txt", .data = "three"})
                          .Bytes());

  ExtractZipToDirectory(archive_, destination_);

  const std::map<std::string, std::string> expected = {
      {"dir", "<dir>"}, {"dir/sub", "<dir>"}, {"dir/sub/file.txt", "one"}, {"win", "<dir>"},
      {"b.txt", "two"}, {"c", "<dir>"},       {"c/d.txt", "three"}};
  EXPECT_EQ(Snapshot(destination_), expected);
}

// The files without recorded bits are reported, so that the copy can give
// them the bits of what they replace; of a path given twice, the entry
// written last decides.
TEST_F(ZipArchiveTest, ModesComeFromUnixArchivesOnly) {
  WriteFile(archive_, ZipBytes()
                          .Add({.name = "dos.txt", .data = "d"})
                          .Add({.name = "unix.sh", .data = "u", .unixMode = 0104755})
                          .Add({.name = "dos folder/", .data = ""})
                          .Add({.name = "sub/again.txt", .data = "u", .unixMode = 0100644})
                          .Add({.name = "sub/again.txt", .data = "d"})
                          .Add({.name = "then unix.sh", .data = "d"})
                          .Add({.name = "then unix.sh", .data = "u", .unixMode = 0100700})
                          .Bytes());

  // The result lists, relative to the destination, the files whose last entry recorded no mode;
  // the folder entry is not listed.
  const std::vector<fs::path> withoutBits = ExtractZipToDirectory(archive_, destination_);

  EXPECT_EQ(ModeOf(destination_ / "dos.txt"), DefaultFileMode());
  EXPECT_EQ(ModeOf(destination_ / "unix.sh"), 0755u);  // set-user-ID dropped
  // sub/again.txt has a Unix entry followed by an MS-DOS one, so the later one wins with the
  // default mode; "then unix.sh" is the reverse and keeps 0700.
  EXPECT_EQ(ModeOf(destination_ / "sub/again.txt"), DefaultFileMode());
  EXPECT_EQ(ModeOf(destination_ / "then unix.sh"), 0700u);
  EXPECT_EQ(withoutBits, (std::vector<fs::path>{"dos.txt", fs::path("sub") / "again.txt"}));
}

TEST_F(ZipArchiveTest, LaterEntryOfTheSamePathWins) {
  // Run with one and eight workers; the destination is removed between rounds so the second starts
  // empty.
  for (std::size_t workers : {1u, 8u}) {
    WriteFile(archive_, ZipBytes()
                            .Add({.name = "same.txt", .data = "first"})
                            .Add({.name = "other.txt", .data = "x"})
                            .Add({.name = "same.txt", .data = "second"})
                            .Bytes());
    ExtractZipToDirectory(archive_, destination_, workers);
    EXPECT_EQ(ReadFile(destination_ / "same.txt"), "second") << workers;
    fs::remove_all(destination_);
  }
}

TEST_F(ZipArchiveTest, ArchiveWithoutEntriesLeavesNoFolder) {
  WriteFile(archive_, ZipBytes().Bytes());
  // An archive with no entries must not even create the destination folder.
  ExtractZipToDirectory(archive_, destination_);
  EXPECT_FALSE(fs::exists(destination_));
}

struct HostileCase {
  const char* label;
  ZipBytes::Entry entry;
  const char* expected;
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }
};

class HostileEntry : public ZipArchiveTest, public ::testing::WithParamInterface<HostileCase> {};

// A harmless entry comes first: it must not be written either.
TEST_P(HostileEntry, RefusesTheWholeArchive) {
  // The harmless entry comes before the hostile one, so writing entries as they are checked would
  // leave ok/first.txt behind.
  WriteFile(archive_,
            ZipBytes().Add({.name = "ok/first.txt", .data = "fine"}).Add(GetParam().entry).Bytes());
  // Refused the same way whether one worker or eight run.
  ExpectRefused(1, GetParam().expected);
  ExpectRefused(8, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntry,
    ::testing::Values(
        HostileCase{"DotDot", {.name = "../evil", .data = "x"}, "entry '../evil' would be"},
        HostileCase{"Absolute", {.name = "/abs", .data = "x"}, "entry '/abs' has an absolute path"},
        HostileCase{"Climbs", {.name = "a/../../x", .data = "x"}, "entry 'a/../../x' would be"},
        HostileCase{"DriveLetter", {.name = "C:evil", .data = "x"}, "entry 'C:evil' has an abs"},
        HostileCase{"BackslashDotDot", {.name = "..\\evil", .data = "x"}, "'..\\evil' would be"},
        HostileCase{"BackslashAbsolute", {.name = "\\\\host\\x", .data = "x"}, "absolute path"},
        HostileCase{"FolderClimbs", {.name = "a/../../", .data = ""}, "'a/../../' would be"},
        HostileCase{"NoFileName", {.name = "a/..", .data = "x"}, "'a/..' has no file name"},
        HostileCase{"Symlink",
                    {.name = "link", .data = "/etc/passwd", .unixMode = 0120777},
                    "entry 'link' is a symbolic link"},
        HostileCase{"Pipe", {.name = "pipe", .data = "", .unixMode = 0010644}, "'pipe' is a dev"},
        HostileCase{"Device", {.name = "dev", .data = "", .unixMode = 0020644}, "'dev' is a dev"},
        HostileCase{"OwnBackupFolder",
                    {.name = ".Backup\\Engine.dll", .data = "x"},
                    "'.Backup\\Engine.dll' would be extracted into the updater's own folder"},
        HostileCase{"TooDeep",
                    {.name =
                         [] {
                           std::string name;
                           // 129 "d/" segments before "f" put the file one folder past the limit
                           // of 128.
                           for (int i = 0; i < 129; ++i) name += "d/";
                           return name + "f";
                         }(),
                     .data = "x"},
                    "lies 129 folders deep; at most 128 are allowed"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(ZipArchiveTest, RefusesSymlinkRecordedByTheZipTool) {
  WriteFile(source_ / "a.txt", "a");
  fs::create_symlink("/etc/passwd", source_ / "passwd");
  // "-y" stores the link as a link instead of the file it points to.
  Zip("-y", "a.txt passwd");
  ExpectRefused(0, "entry 'passwd' is a symbolic link");
}

struct BrokenCase {
  const char* label;
  void (*make)(const fs::path& source, const fs::path& archive);
  const char* expected;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }
};

class BrokenArchive : public ZipArchiveTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenArchive, FailsWithTheLibrarysMessage) {
  // Each case builds its own archive, and the whole message is compared exactly.
  GetParam().make(source_, archive_);
  try {
    ExtractZipToDirectory(archive_, destination_);
    FAIL() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, BrokenArchive,
    ::testing::Values(
        BrokenCase{"CorruptData",
                   [](const fs::path& src, const fs::path& zip) {
                     WriteFile(src / "data.txt", std::string(1000, 'a'));
                     ZipTool(src, zip, "-0", "data.txt");
                     std::string bytes = ReadFile(zip);
                     // The run of 100 'a's occurs only in the stored data, since "-0" leaves it
                     // uncompressed; changing one byte inside it keeps the recorded CRC but breaks
                     // the data.
                     const auto at = bytes.find(std::string(100, 'a'));
                     bytes[at + 50] = 'b';
                     WriteFile(zip, bytes);
                   },
                   "cannot extract entry 'data.txt': CRC error"},
        BrokenCase{"WrongCrc",
                   [](const fs::path&, const fs::path& zip) {
                     // Positional fields are name, data, method, mode and wrongCrc, so only the
                     // CRC is wrong here.
                     WriteFile(zip, ZipBytes().Add({"x.txt", "data", 0, 0, true}).Bytes());
                   },
                   "cannot extract entry 'x.txt': CRC error"},
        BrokenCase{"Encrypted",
                   [](const fs::path& src, const fs::path& zip) {
                     WriteFile(src / "secret.txt", "secret");
                     ZipTool(src, zip, "-P pw", "secret.txt");
                   },
                   "cannot extract entry 'secret.txt': No password provided"},
        BrokenCase{"UnsupportedMethod",
                   [](const fs::path&, const fs::path& zip) {
                     // Method 6 labels data the library does not extract, so extraction fails on
                     // the method, not on the bytes.
                     WriteFile(zip, ZipBytes().Add({"imploded", "data", 6}).Bytes());
                   },
                   "cannot extract entry 'imploded': Compression method not supported"}),
    [](const auto& param) { return std::string(param.param.label); });

// Archives that cannot even be opened name the file and libzip's reason.
TEST_F(ZipArchiveTest, UnreadableArchivesNameTheFile) {
  WriteFile(source_ / "big.bin", RandomBytes(10000, 3));
  Zip("", "big.bin");
  const std::string whole = ReadFile(archive_);
  const std::string prefix = "cannot open ZIP archive '" + archive_.string() + "': ";
  // Half an archive, plain text and an empty file all fail before any entry is read, so no
  // destination is made.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {whole.substr(0, whole.size() / 2), "Not a zip archive"},
      {"this is plain text, not an archive\n", "Not a zip archive"},
      {"", "Not a zip archive"},
  };
  for (const auto& [bytes, reason] : cases) {
    WriteFile(archive_, bytes);
    try {
      ExtractZipToDirectory(archive_, destination_);
      ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), prefix + reason);
    }
    EXPECT_FALSE(fs::exists(destination_));
  }
  fs::remove(archive_);
  try {
    ExtractZipToDirectory(archive_, destination_);
    ADD_FAILURE() << "no error for a missing archive";
  } catch (const ZipError& e) {
    // A missing archive uses the same prefix with the library's own reason.
    EXPECT_EQ(std::string(e.what()), prefix + "No such file");
  }
}

// With several broken entries the first one in the archive is reported, and
// every entry before it is written, however many workers run.
TEST_F(ZipArchiveTest, ReportsTheFirstFailingEntryWhateverTheWorkers) {
  ZipBytes bytes;
  for (unsigned i = 0; i < 30; ++i) {
    // Entries f0 to f10 are sound and f11 to f29 all carry a wrong CRC, so f11 is the first
    // failure in archive order.
    const bool broken = i >= 11;
    bytes.Add({"f" + std::to_string(i), RandomBytes(5000, i), 0, 0, broken});
  }
  WriteFile(archive_, bytes.Bytes());
  // Eight workers run three times so that a race in which a later entry fails first has several
  // chances to show.
  for (std::size_t workers : {1u, 2u, 8u, 8u, 8u}) {
    try {
      ExtractZipToDirectory(archive_, destination_, workers);
      ADD_FAILURE() << "no error with " << workers << " workers";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot extract entry 'f11': CRC error") << workers;
    }
    // Every entry before the reported one must be written whole, whatever the worker count.
    for (unsigned i = 0; i < 11; ++i) {
      EXPECT_EQ(ReadFile(destination_ / ("f" + std::to_string(i))), RandomBytes(5000, i)) << i;
    }
    fs::remove_all(destination_);
  }
}

// A file whose path another entry needs as a folder: folders are made first,
// so the file fails the same way whatever the order of writing.
TEST_F(ZipArchiveTest, FileInTheWayOfAFolderFailsTheSameWay) {
  // "a" is a file, yet "a/b" needs it as a folder; with folders made first, "a" already exists as
  // a folder when the file is written.
  WriteFile(
      archive_,
      ZipBytes().Add({.name = "a", .data = "file"}).Add({.name = "a/b", .data = "inner"}).Bytes());
  std::vector<std::string> messages;
  for (std::size_t workers : {1u, 2u}) {
    try {
      ExtractZipToDirectory(archive_, destination_, workers);
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      messages.push_back(e.what());
    }
    fs::remove_all(destination_);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], messages[1]);
  // The error must come from replacing the file at "a", which by then is a folder.
  EXPECT_EQ(messages[0],
            "cannot replace file '" + (destination_ / "a").string() + "': Is a directory");
}

// A POSIX file system tells letter cases apart: names that differ only in
// case are files and folders of their own.
TEST_F(ZipArchiveTest, NamesInAnotherCaseAreOtherFiles) {
  WriteFile(archive_, ZipBytes()
                          .Add({.name = "Data/a.txt", .data = "first"})
                          .Add({.name = "data/A.txt", .data = "second"})
                          .Bytes());
  // Eight workers write the two files in parallel; none of the four paths may merge with another.
  ExtractZipToDirectory(archive_, destination_, 8);
  EXPECT_EQ(Snapshot(destination_), (std::map<std::string, std::string>{
                                        {"Data", "<dir>"},
                                        {"Data/a.txt", "first"},
                                        {"data", "<dir>"},
                                        {"data/A.txt", "second"},
                                    }));
}

}  // namespace
}  // namespace Quillmarsh::Platform
