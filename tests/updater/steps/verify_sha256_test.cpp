/*
 * Tests Program::VerifySha256, which compares a file's SHA-256 with the manifest's Sha256Hash and
 * prints one line per call. A missing or empty expectation fails before the file is touched. The
 * expectation is lower-cased and then compared exactly, so surrounding spaces or a prefix still
 * fail. Open and read errors are printed in white, and the file is not left open afterwards. After
 * Program::DownloadZip, the digest kept in Program::LastDownload is used instead of reading the
 * file, but only while that same file at that path is unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/open_files.h"
#include "tests/support/program_scope.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

// The lowercase hex digests that the files written below must produce.
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// One million 'a': several reads long.
constexpr const char* kMillionADigest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// Upper-cases ASCII letters only; the cast to unsigned char keeps bytes above 127 from reaching
// toupper as negative values. Non-ASCII capitals in the last case are therefore spelled out byte
// by byte.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class VerifySha256Test : public ::testing::Test {
 protected:
  // A fresh manifest whose only set field is the hash, so no earlier case's fields carry over.
  void SetManifestHash(std::optional<std::string> hash) {
    Shared::Responses::UpdateManifest manifest;
    manifest.Sha256Hash = std::move(hash);
    Program::Manifest = manifest;
  }

  ProgramScope scope;
  TempDir dir;
};

TEST_F(VerifySha256Test, NoExpectedDigestFailsWithoutOpeningTheFile) {
  const std::string missing = (dir / "missing.zip").string();
  const ShownLine empty{"SHA256 hash is empty in manifest.", ConsoleColor::Red};

  // Before any SetManifestHash, Program::Manifest holds whatever the scope started it with.
  EXPECT_FALSE(Program::VerifySha256(missing));  // no manifest at all
  SetManifestHash(std::nullopt);
  EXPECT_FALSE(Program::VerifySha256(missing));
  SetManifestHash("");
  EXPECT_FALSE(Program::VerifySha256(missing));

  // Had the file been opened, the missing file would have been reported.
  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{empty, empty, empty}));
}

TEST_F(VerifySha256Test, ComparesTheLowerCasedExpectationExactly) {
  WriteFile(dir / "abc.zip", "abc");
  WriteFile(dir / "empty.zip", "");
  WriteFile(dir / "large.zip", std::string(1000000, 'a'));
  std::string oneDigitOff = kAbcDigest;
  // Position 10 is '0' in the digest. It becomes 'F', is lowered to 'f', and so the expectation in
  // the mismatch line reads "...8ff1...".
  oneDigitOff[10] = 'F';

  struct Case {
    const char* file;
    std::string expected;
    ShownLine line;
    bool result;
  };
  const std::string mismatch = "SHA256 mismatch. Expected: ";
  // Every mismatch line shows the expectation lower-cased but otherwise untouched. Example:
  // "SHA256:" plus the digest is shown as "sha256:" plus the digest, and a trailing space or
  // newline stays in the text.
  const Case cases[] = {
      {"abc.zip", kAbcDigest, {"SHA256 verification passed.", ConsoleColor::Green}, true},
      {"abc.zip", Upper(kAbcDigest), {"SHA256 verification passed.", ConsoleColor::Green}, true},
      {"empty.zip", kEmptyDigest, {"SHA256 verification passed.", ConsoleColor::Green}, true},
      {"large.zip",
       Upper(std::string(kMillionADigest).substr(0, 32)) + (kMillionADigest + 32),
       {"SHA256 verification passed.", ConsoleColor::Green},
       true},
      {"abc.zip",
       oneDigitOff,
       {mismatch + "ba7816bf8ff1cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" +
            ", Got: " + kAbcDigest,
        ConsoleColor::Red},
       false},
      {"abc.zip",
       std::string(kAbcDigest) + " ",
       {mismatch + kAbcDigest + " , Got: " + kAbcDigest, ConsoleColor::Red},
       false},
      {"abc.zip",
       Upper(kAbcDigest) + "\n",
       {mismatch + kAbcDigest + "\n, Got: " + kAbcDigest, ConsoleColor::Red},
       false},
      {"abc.zip", "   ", {mismatch + "   , Got: " + kAbcDigest, ConsoleColor::Red}, false},
      {"abc.zip",
       std::string("SHA256:") + kAbcDigest,
       {mismatch + "sha256:" + kAbcDigest + ", Got: " + kAbcDigest, ConsoleColor::Red},
       false},
      {"empty.zip",
       kAbcDigest,
       {mismatch + kAbcDigest + ", Got: " + kEmptyDigest, ConsoleColor::Red},
       false},
      // Letters beyond ASCII are lowered too: a Cyrillic A that looks like the
      // digit, Greek, Latin-1 and Latin Extended-A capitals; capital I with dot stays.
      {"abc.zip",
       "\xD0\x90" + Upper(kAbcDigest).substr(2) + "\xCE\xA3\xC3\x89\xC5\xBD\xC4\xB0",
       {mismatch + "\xD0\xB0" + std::string(kAbcDigest).substr(2) +
            "\xCF\x83\xC3\xA9\xC5\xBE\xC4\xB0, Got: " + kAbcDigest,
        ConsoleColor::Red},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " expecting '" + c.expected + "'");
    SetManifestHash(c.expected);
    const std::size_t before = scope.console().Lines().size();

    EXPECT_EQ(Program::VerifySha256((dir / c.file).string()), c.result);

    // Exactly one line per call, whether it passes or fails.
    ASSERT_EQ(scope.console().Lines().size(), before + 1);
    EXPECT_EQ(scope.console().Lines().back(), c.line);
    // The file is released after both passing and mismatching checks.
    EXPECT_FALSE(IsOpenInThisProcess(dir / c.file));
  }
}

TEST_F(VerifySha256Test, AFileThatCannotBeReadIsReportedInWhiteAndReleased) {
  SetManifestHash(kAbcDigest);
  const fs::path missing = dir / "missing.zip";
  const fs::path folder = dir / "folder.zip";
  fs::create_directory(folder);

  EXPECT_FALSE(Program::VerifySha256(missing.string()));
  // A folder can be opened but not read; the read fails with "Is a directory", a different line
  // from the open failure.
  EXPECT_FALSE(Program::VerifySha256(folder.string()));  // opens, then fails to read

  EXPECT_EQ(
      scope.console().Lines(),
      (std::vector<ShownLine>{
          {"Failed to verify SHA256: cannot open file '" + missing.string() +
               "': No such file or directory",
           ConsoleColor::White},
          {"Failed to verify SHA256: cannot read file '" + folder.string() + "': Is a directory",
           ConsoleColor::White},
      }));
  // The folder opened for reading must also be closed after the failed read.
  EXPECT_FALSE(IsOpenInThisProcess(folder));
}

// The download's digest stands in for reading the file only while the file
// is the one the download wrote. The recorded digest is replaced by zeros
// after the download, so the line shows which of the two was compared.
TEST_F(VerifySha256Test, UsesTheDownloadsDigestOnlyWhileTheFileIsUnchanged) {
  // Answers every request with the three bytes "abc", so each case's download writes the same
  // content.
  RawHttpServer server([](RawHttpConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  });
  const fs::path zip = dir / "package.zip";
  // The line shown when the kept digest is used: after it is zeroed below, "Got:" shows 64 zeros
  // rather than the file's real digest.
  const std::string fromDownload =
      "SHA256 mismatch. Expected: " + std::string(kAbcDigest) + ", Got: " + std::string(64, '0');
  const std::string passed = "SHA256 verification passed.";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string line;
  };
  const Case cases[] = {
      {"unchanged", [] {}, fromDownload},
      {"rewritten with the same bytes", [&] { WriteFile(zip, "abc"); }, passed},
      {"rewritten, modification time put back",
       [&] {
         // Size and modification time end up as they were after the download. The expected line
         // still shows the digest of the new bytes, so the file was read again.
         const auto time = fs::last_write_time(zip);
         WriteFile(zip, "abd");
         fs::last_write_time(zip, time);
       },
       "SHA256 mismatch. Expected: " + std::string(kAbcDigest) +
           ", Got: a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9"},
      {"replaced by another file",
       [&] {
         // A different file with identical bytes takes the path. Passing shows that the file was
         // read, not the zeroed digest used.
         WriteFile(dir / "other.zip", "abc");
         fs::rename(dir / "other.zip", zip);
       },
       passed},
      {"removed", [&] { fs::remove(zip); },
       "Failed to verify SHA256: cannot open file '" + zip.string() +
           "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shared::Responses::UpdateManifest manifest;
    manifest.DownloadUrl = server.BaseUrl() + "/package.zip";
    manifest.Sha256Hash = kAbcDigest;
    Program::Manifest = manifest;
    // Downloads afresh each case, since the previous case may have changed or removed the file.
    ASSERT_TRUE(Program::DownloadZip(zip.string()));
    ASSERT_TRUE(Program::LastDownload.has_value());
    // Zeroing the kept digest makes its use visible in the result line.
    Program::LastDownload->Sha256 = {};
    // File times come from a clock that moves in ticks of a few milliseconds:
    // a change within the download's tick would keep its times.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.change();

    // Only the line is checked here; the return value differs from case to case.
    Program::VerifySha256(zip.string());

    EXPECT_EQ(scope.console().Lines().back().Text, c.line);
  }

  // A download of another path says nothing about this one.
  WriteFile(dir / "elsewhere.zip", "abc");
  // LastDownload refers to package.zip, so elsewhere.zip is read and its real digest matches.
  EXPECT_TRUE(Program::VerifySha256((dir / "elsewhere.zip").string()));
}

}  // namespace
}  // namespace Quillmarsh::Testing
