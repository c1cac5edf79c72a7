/*
 * Tests CheckEntryName, which turns an archive entry name into its parts and a folder flag
 * relative to a destination, or throws ZipError with a message that names the entry. The accepted
 * cases show both slash kinds as separators, "." and ".." folded away, a trailing slash marking a
 * folder, and bounds on part length, depth and total length. The refused cases check the whole
 * message when it starts with "entry '", and otherwise only its ending, because the message cuts
 * long names to 200 bytes plus "...".
 */
#include "platform/zip_entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/zip_archive.h"

namespace Quillmarsh::Platform {
namespace {

/// n folders "d/" deep, then leaf (a file name, or "" for a folder entry).
std::string Nested(std::size_t n, const std::string& leaf = "f.txt") {
  // For example, Nested(2) is "d/d/f.txt" and Nested(2, "") is "d/d/".
  std::string name;
  for (std::size_t i = 0; i < n; ++i) name += "d/";
  return name + leaf;
}

struct AcceptedCase {
  std::string name;
  std::vector<std::string> parts;
  bool directory;
};

TEST(CheckEntryName, AcceptsNamesWithinTheBounds) {
  // 255 bytes is the largest part allowed, and 128 "d" parts are the deepest folder chain.
  const std::string longest(255, 'n');
  const std::vector<std::string> deepest(128, "d");
  std::vector<std::string> deepestFile = deepest;
  deepestFile.push_back("g");
  // Nested(128, "g") gives the parts of deepestFile, and Nested(129, "../g") folds back to the
  // same parts.
  const AcceptedCase cases[] = {
      {"a.txt", {"a.txt"}, false},
      {"dir\\sub/file", {"dir", "sub", "file"}, false},
      {"./a//b/../c", {"a", "c"}, false},
      {"folder/", {"folder"}, true},
      {"Data/.backup/x", {"Data", ".backup", "x"}, false},  // only the top is reserved
      {".backups/x", {".backups", "x"}, false},
      {".update-cache2", {".update-cache2"}, false},
      {longest + "/" + longest, {longest, longest}, false},
      {Nested(128, "g"), deepestFile, false},
      {Nested(128, ""), deepest, true},
      // Depth is where the entry lands: climbing back from deeper counts less.
      {Nested(129, "../g"), deepestFile, false},
  };
  for (const AcceptedCase& c : cases) {
    // The trace is cut to 80 characters so that the 255-byte and 16,000-byte names stay readable
    // in failures.
    SCOPED_TRACE(c.name.substr(0, 80));
    const EntryPath path = CheckEntryName(c.name, "/out");
    EXPECT_EQ(path.Parts, c.parts);
    EXPECT_EQ(path.Directory, c.directory);
  }
}

TEST(CheckEntryName, AcceptsTheLongestName) {
  // Each step adds a 200-byte segment (199 'n' and '/') while one more still leaves room for a
  // leaf. This stops at 4000 bytes, since 4000 + 201 > 4096, and a 96-byte leaf then fills the
  // name to exactly 4096.
  std::string name;
  while (name.size() + 201 <= kMaxEntryNameBytes) name += std::string(199, 'n') + "/";
  name += std::string(kMaxEntryNameBytes - name.size(), 'x');
  ASSERT_EQ(name.size(), 4096u);
  EXPECT_NO_THROW(CheckEntryName(name, "/out"));
}

struct RefusedCase {
  std::string name;
  std::string message;
};

TEST(CheckEntryName, RefusesWithAMessageNamingTheEntry) {
  // 4000 + 1 + 96 = 4097 bytes, one past the limit. Its 4000-byte part would also break the part
  // limit, so the expected message shows that total length is checked first.
  const std::string tooLongName = std::string(4000, 'a') + "/" + std::string(96, 'b');
  const std::string reservedBackup = "would be extracted into the updater's own folder '.backup'";
  const std::string reservedCache =
      "would be extracted into the updater's own folder '.update-cache'";
  // Reserved top-level folders are matched without regard to case and after "." and ".." are
  // folded, as the "./x/../.backup/a" case shows. Nested(8000) is 8000 × 2 + 5 = 16005 bytes and
  // fails on length before depth.
  const RefusedCase cases[] = {
      {"../x", "entry '../x' would be extracted outside '/out'"},
      {"a/../../x", "entry 'a/../../x' would be extracted outside '/out'"},
      {"/abs", "entry '/abs' has an absolute path and would be extracted outside '/out'"},
      {"C:x", "entry 'C:x' has an absolute path and would be extracted outside '/out'"},
      {"a/..", "entry 'a/..' has no file name"},
      {".backup/Quillmarsh.exe", "entry '.backup/Quillmarsh.exe' " + reservedBackup},
      {".BACKUP\\Engine.dll", "entry '.BACKUP\\Engine.dll' " + reservedBackup},
      {".Backup/", "entry '.Backup/' " + reservedBackup},
      {".backup", "entry '.backup' " + reservedBackup},
      {"./x/../.backup/a", "entry './x/../.backup/a' " + reservedBackup},
      {".Update-Cache/p.zip", "entry '.Update-Cache/p.zip' " + reservedCache},
      {".update-cache\\quillmarsh_extract_x\\a",
       "entry '.update-cache\\quillmarsh_extract_x\\a' " + reservedCache},
      {std::string(256, 's'), "entry '" + std::string(200, 's') +
                                  "...' has a folder or file name of 256 bytes; at most 255 are "
                                  "allowed"},
      {"a/" + std::string(256, 's') + "/b",
       "has a folder or file name of 256 bytes; at most 255 are allowed"},
      {Nested(129), "entry '" + Nested(100).substr(0, 200) +
                        "...' lies 129 folders deep; at most 128 are allowed"},
      {Nested(129, ""), "lies 129 folders deep; at most 128 are allowed"},
      {tooLongName, "entry '" + std::string(200, 'a') +
                        "...' has a name of 4097 bytes; at most 4096 are allowed"},
      // The 8,000-level name of a hostile package is refused by its length.
      {Nested(8000), "has a name of 16005 bytes; at most 4096 are allowed"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    try {
      CheckEntryName(c.name, "/out");
      ADD_FAILURE() << "accepted";
    } catch (const ZipError& e) {
      const std::string what = e.what();
      // Full messages are compared exactly; fragments cover cases where the cut name is awkward to
      // spell out.
      if (c.message.starts_with("entry '")) {
        EXPECT_EQ(what, c.message);
      } else {
        EXPECT_TRUE(what.ends_with(c.message)) << what;
      }
    }
  }
}

// A cut never splits a character: the message stays valid UTF-8.
TEST(CheckEntryName, ShortensALongNameAtACharacterBoundary) {
  // The two-byte character occupies bytes 199 and 200, so a 200-byte cut would split it. The
  // shortened name therefore keeps only the 199 'a' bytes before "...".
  std::string name = std::string(199, 'a') + "\xc3\xa9" + std::string(4000, 'b');
  try {
    CheckEntryName(name, "/out");
    FAIL() << "accepted";
  } catch (const ZipError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("entry '" + std::string(199, 'a') + "...'"))
        << e.what();
  }
}

}  // namespace
}  // namespace Quillmarsh::Platform
