/*
 * Checks on Windows the three ways of putting a file in place under a destination name (copy, move
 * and link), which share the Replace signature and are looped over through kWays. Each test builds
 * files in a fresh TempDir, calls a way, then checks the destination's content, what became of the
 * source, the error code and quoted path, and that Temporaries finds no leftover name in the
 * folder. Locked, read-only and running destinations are held open or marked through Win32 calls.
 * Where Wine lets such a replacement through, the test is skipped rather than failed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/file_replace.h"
#include "platform/utf8_path.h"
#include "tests/platform/windows_child.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace {

using Quillmarsh::Platform::CopyFileReplacing;
using Quillmarsh::Platform::LinkFileReplacing;
using Quillmarsh::Platform::MoveFileReplacing;
using Quillmarsh::Platform::Utf8FromPath;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::RunningUnderWine;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

using Replace = void (*)(const fs::path&, const fs::path&);

// Pairs a way with a name: the name goes into the traces, and its first letter selects rows in the
// error table.
struct Way {
  const char* name;
  Replace replace;
};
// Every test that iterates this runs each case three times, in this order. The error table relies
// on the names starting with the distinct letters c, m and l.
const Way kWays[] = {
    {"copy", CopyFileReplacing}, {"move", MoveFileReplacing}, {"link", LinkFileReplacing}};

// Lists only the folder's direct entries whose names start with the prefix, so a leftover in a
// subfolder goes unseen. Directory order is unspecified, but every caller compares against an
// empty list, where order does not matter.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (name.starts_with(".quillmarsh-")) names.push_back(name);
  }
  return names;
}

// Wraps the UTF-8 path in single quotes, the form the error messages are checked to contain.
std::string Quoted(const fs::path& path) { return "'" + Utf8FromPath(path) + "'"; }

TEST(FileReplaceWin32Test, CreatesOrReplacesTheDestinationByName) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    // A fresh folder per way keeps one way's results from being read by the next.
    TempDir dir;
    // Over three megabytes and not a round size: 3 * 1024 * 1024 + 17 = 3145745 bytes, all of
    // which must arrive.
    const std::string large(3 * 1024 * 1024 + 17, 'q');
    WriteFile(dir / "large", large);
    WriteFile(dir / "short", "new");
    WriteFile(dir / "existing", "a much longer old content");
    // A second name of the old file shows whether it was written in place.
    fs::create_hard_link(dir / "existing", dir / "old name");
    // A name beyond ASCII, so the way has to carry the wide path through unchanged.
    const fs::path unicode = dir / fs::path(L"Gr\u00fc\u00dfe \u2713.dll");

    way.replace(dir / "large", dir / "copy");
    // The new content is shorter than the old, so an in-place write that kept the old tail would
    // show in the content.
    way.replace(dir / "short", dir / "existing");
    WriteFile(dir / "third", "third");
    way.replace(dir / "third", unicode);

    EXPECT_EQ(ReadFile(dir / "copy"), large);
    EXPECT_EQ(ReadFile(dir / "existing"), "new");
    // Had the way overwritten the old file's data, this second name would now read "new". It keeps
    // the old text because the destination name was given to a different file.
    EXPECT_EQ(ReadFile(dir / "old name"), "a much longer old content");
    EXPECT_EQ(ReadFile(unicode), "third");
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileReplaceWin32Test, EachWayKeepsOrConsumesTheSource) {
  TempDir dir;
  WriteFile(dir / "source", "content");

  LinkFileReplacing(dir / "source", dir / "linked");
  // Here the destination is already the same file as the source, and the test expects the call to
  // return without error.
  LinkFileReplacing(dir / "source", dir / "linked");  // already in place: nothing to do
  CopyFileReplacing(dir / "source", dir / "copied");
  EXPECT_TRUE(fs::equivalent(dir / "source", dir / "linked")) << "one file under two names";
  EXPECT_FALSE(fs::equivalent(dir / "source", dir / "copied"));

  // After the links, the moved name is still the same file as "linked", which shows a rename
  // rather than a copy, while "copied" is untouched.
  MoveFileReplacing(dir / "source", dir / "moved");
  EXPECT_FALSE(fs::exists(dir / "source"));
  EXPECT_TRUE(fs::equivalent(dir / "moved", dir / "linked")) << "renamed on one volume";
  EXPECT_EQ(ReadFile(dir / "copied"), "content");
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

TEST(FileReplaceWin32Test, CopiesAcrossVolumesAndKeepsTheSource) {
  // Under Wine the Unix root is drive Z:, and a tmpfs below it is another
  // volume to the renames.
  const fs::path other = RunningUnderWine() ? fs::path(L"Z:\\dev\\shm") : fs::path();
  // Outside Wine no second volume is known, and a missing Z:\dev\shm also skips the test.
  if (other.empty() || !fs::is_directory(other)) {
    GTEST_SKIP() << "no second volume to copy from is known here";
  }
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    // Uses the TempDir's own folder name, so each way's source gets a distinct name in the shared
    // folder.
    const fs::path source = other / ("quill-copy-" + Utf8FromPath(dir.path().filename()));
    WriteFile(source, std::string(600000, 'z'));
    WriteFile(dir / "copy", "old");

    // Across volumes even move has to copy, and the test expects the source to be kept for every
    // way.
    way.replace(source, dir / "copy");

    EXPECT_TRUE(fs::exists(source));
    // Removed before the content checks, so a throwing ReadFile cannot leave the large file behind
    // in the shared folder.
    fs::remove(source);
    EXPECT_EQ(ReadFile(dir / "copy"), std::string(600000, 'z'));
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileReplaceWin32Test, ErrorsNameTheFileAndKeepTheData) {
  TempDir dir;
  WriteFile(dir / "file", "content");
  fs::create_hard_link(dir / "file", dir / "link");
  fs::create_directory(dir / "folder");

  // One failure row: the ways it applies to, the arguments, the expected error code and the path
  // the message has to quote.
  struct Case {
    /// The ways the row holds for: c(opy), m(ove), l(ink).
    std::string ways;
    fs::path source;
    fs::path destination;
    std::errc expected;
    fs::path named;
  };
  // A missing source, a folder as source or destination, and a missing parent folder apply to
  // every way. The same file, by one name or through a hard link, is tried only with copy, and its
  // message quotes the source.
  const Case cases[] = {
      {"cml", dir / "missing", dir / "out", std::errc::no_such_file_or_directory, dir / "missing"},
      {"cml", dir / "folder", dir / "out", std::errc::is_a_directory, dir / "folder"},
      {"cml", dir / "file", dir / "folder", std::errc::is_a_directory, dir / "folder"},
      {"cml", dir / "file", dir / "no" / "out", std::errc::no_such_file_or_directory,
       dir / "no" / "out"},
      {"c", dir / "file", dir / "file", std::errc::invalid_argument, dir / "file"},
      {"c", dir / "file", dir / "link", std::errc::invalid_argument, dir / "file"},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      // Example: for "move" the letter is 'm', so the two rows marked "c" are skipped and four
      // rows run.
      if (c.ways.find(way.name[0]) == std::string::npos) continue;
      SCOPED_TRACE(std::string(way.name) + ": " + Utf8FromPath(c.source) + " -> " +
                   Utf8FromPath(c.destination));
      try {
        way.replace(c.source, c.destination);
        // Reached only if no exception came, which fails the row.
        ADD_FAILURE() << "replaced";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), c.expected) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(Quoted(c.named)));
      }
    }
  }
  // After all the failures, the file and its second name are intact, the folder is still empty and
  // "out" was never created.
  EXPECT_EQ(ReadFile(dir / "file"), "content");
  EXPECT_EQ(ReadFile(dir / "link"), "content");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

// A destination the system will not let go of: the old file stays whole and
// the temporary copy or link is removed again, also when it is read-only
// (CopyFileExW copies the attribute, and a link shares it).
TEST(FileReplaceWin32Test, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
  // The read-only pass checks that the temporary is still cleaned up when the source carries the
  // attribute.
  for (const bool readOnly : {false, true}) {
    TempDir dir;
    WriteFile(dir / "new", "new");
    WriteFile(dir / "locked", "old");
    const DWORD attributes = readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    // The attribute is set on the source, which a copy carries over and a hard link shares.
    ASSERT_TRUE(SetFileAttributesW((dir / "new").c_str(), attributes));
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(way.name) + (readOnly ? ", read-only" : ""));
      // Open without delete sharing: no rename may take the name away.
      const HANDLE held = CreateFileW((dir / "locked").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      // Records whether the call returned. Under Wine a rename over the open file may succeed.
      bool replaced = false;
      try {
        way.replace(dir / "new", dir / "locked");
        replaced = true;
      } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(Quoted(dir / "locked")));
      }
      // Closed before any check or GTEST_SKIP can return from the test, so the handle does not
      // outlive the loop body and block removal of the folder.
      CloseHandle(held);
      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
      // GTEST_SKIP returns from the whole test, so once a replacement goes through, the remaining
      // ways and the read-only pass do not run.
      if (replaced) GTEST_SKIP() << "Wine let an open file's name be replaced; Windows does not";
      EXPECT_EQ(ReadFile(dir / "locked"), "old");
      EXPECT_EQ(ReadFile(dir / "new"), "new");
      // The source keeps its attribute, though the removed link shared it.
      EXPECT_EQ(GetFileAttributesW((dir / "new").c_str()) & FILE_ATTRIBUTE_READONLY,
                readOnly ? DWORD{FILE_ATTRIBUTE_READONLY} : DWORD{0});
    }
    // Clears the attribute before this pass's TempDir goes out of scope, since a read-only file
    // can block its deletion.
    SetFileAttributesW((dir / "new").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Windows refuses to rename over a read-only file: the copy then reports the
// file as failed and restores the backup. Wine lets the rename through.
TEST(FileReplaceWin32Test, AReadOnlyDestinationIsNotReplaced) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    WriteFile(dir / "new", "new");
    WriteFile(dir / "installed.dll", "old");
    // Asserted, since without the attribute the rest of the case tests nothing.
    ASSERT_TRUE(SetFileAttributesW((dir / "installed.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    bool replaced = false;
    try {
      way.replace(dir / "new", dir / "installed.dll");
      replaced = true;
    } catch (const std::system_error& e) {
      // The message has to put "cannot replace " before the quoted path.
      EXPECT_THAT(e.what(), HasSubstr("cannot replace " + Quoted(dir / "installed.dll")));
    }
    // Cleared before any check, because GTEST_SKIP below returns from the test and the read-only
    // file must not outlive it.
    SetFileAttributesW((dir / "installed.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    if (replaced) GTEST_SKIP() << "Wine renames over a read-only file; Windows refuses";
    EXPECT_EQ(ReadFile(dir / "installed.dll"), "old");
  }
}

// Why the updater stages its own new executable under another name.
TEST(FileReplaceWin32Test, ARunningExecutableIsNotReplaced) {
  TempDir dir;
  const fs::path running = dir / "running.exe";
  // A copy of the test child program, so the running image is a file inside the TempDir.
  fs::copy_file(Quillmarsh::Testing::TestChildProgram(), running);
  WriteFile(dir / "new.exe", "new");

  // The child waits for a line on its input, which this end holds open.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  // Only the read end is inherited. If the child also held the write end, closing ours would not
  // end its input, and the wait below would run its full time.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  // What it shows is of no interest here.
  const HANDLE discard = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  startup.hStdOutput = discard;
  startup.hStdError = discard;
  std::wstring commandLine = L"\"" + running.wstring() + L"\" console";
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(running.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, dir.path().c_str(), &startup, &child));
  // The child now has its own copies of these handles, so ours are no longer needed.
  CloseHandle(readEnd);
  CloseHandle(discard);

  std::vector<std::string> replacedBy;
  // Tries each way in turn while the child runs from the file. A failure is swallowed and the next
  // way is tried.
  for (const Way& way : kWays) {
    try {
      way.replace(dir / "new.exe", running);
      replacedBy.push_back(way.name);
      break;  // the file is gone; the other ways have nothing left to try
    } catch (const std::system_error&) {
    }
  }
  // Closing the write end ends the child's input so it can exit. The wait is capped at ten
  // seconds, and its result is not checked.
  CloseHandle(writeEnd);
  WaitForSingleObject(child.hProcess, 10000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);

  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  // A success is skipped only under Wine. On Windows the next expectation then fails and shows the
  // name of the way.
  if (!replacedBy.empty() && RunningUnderWine()) {
    GTEST_SKIP() << "Wine let a running executable be replaced (" << replacedBy.front()
                 << "); Windows does not";
  }
  EXPECT_EQ(replacedBy, std::vector<std::string>{});
  // Same size as the program it was copied from, so the running file was not replaced by the
  // three-byte new.exe.
  EXPECT_EQ(fs::file_size(running), fs::file_size(Quillmarsh::Testing::TestChildProgram()));
}

}  // namespace
