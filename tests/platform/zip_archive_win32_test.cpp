// The names a Windows file system cannot hold as the file an entry says,
// judged on archives that libzip itself writes.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "platform/zip_archive.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

struct ArchiveEntry {
  std::string name;  // UTF-8
  std::string data;
};

/// An archive of entries, their names marked as UTF-8.
void WriteArchive(const fs::path& archive, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << "libzip error " << error;
  for (const ArchiveEntry& entry : entries) {
    // libzip reads the data when the archive is closed; entries outlives that.
    zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
    ASSERT_NE(source, nullptr);
    if (zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      FAIL() << entry.name << ": " << zip_strerror(zip);
    }
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Names that differ in letter case alone, also beyond ASCII, are one file
// on Windows: one worker writes them in archive order, and the later wins.
TEST(ZipArchiveWin32Test, NamesThatDifferInCaseAloneAreOneFileAndTheLaterWins) {
  Testing::TempDir root;
  const fs::path archive = root / "archive.zip";
  const fs::path destination = root / "out";
  const std::string big(1 << 20, 'x');
  WriteArchive(archive, {{"Data/a.txt", big + "1"},
                         {"Data/\xC3\xA4.txt", big + "3"},
                         {"data/A.txt", big + "2"},
                         {"DATA/\xC3\x84.TXT", big + "4"}});
  for (int run = 0; run < 3; ++run) {
    ExtractZipToDirectory(archive, destination, 8);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination / "Data")) {
      names.push_back(Utf8FromPath(entry.path().filename()));
    }
    EXPECT_EQ(names.size(), 2u) << run;
    std::ifstream ascii(destination / "Data" / "a.txt", std::ios::binary);
    std::ifstream umlaut(destination / "Data" / PathFromUtf8("\xC3\xA4.txt"), std::ios::binary);
    const std::string asciiBytes{std::istreambuf_iterator<char>(ascii), {}};
    const std::string umlautBytes{std::istreambuf_iterator<char>(umlaut), {}};
    EXPECT_TRUE(asciiBytes == big + "2") << run;
    EXPECT_TRUE(umlautBytes == big + "4") << run;
    ascii.close();
    umlaut.close();
    fs::remove_all(destination);
  }
}

struct NameCase {
  const char* name;  // UTF-8
  bool refused;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceName, IsRefusedBeforeAnythingIsWritten) {
  Testing::TempDir root;
  const fs::path archive = root / "archive.zip";
  const fs::path destination = root / "out";
  // A harmless entry first: it must not be written either.
  WriteArchive(archive, {{"first.txt", "data"}, {GetParam().name, "data"}});

  const std::string message =
      std::string("entry '") + GetParam().name + "' has a name that Windows cannot hold as a file";
  if (GetParam().refused) {
    try {
      ExtractZipToDirectory(archive, destination);
      ADD_FAILURE() << "no error";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_FALSE(fs::exists(destination)) << "the harmless entry was written";
  } else {
    ExtractZipToDirectory(archive, destination);
    EXPECT_TRUE(fs::is_regular_file(destination / PathFromUtf8(GetParam().name)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceName,
    ::testing::Values(
        NameCase{"CON", true}, NameCase{"prn.txt", true}, NameCase{"Data/Aux.log", true},
        NameCase{"NUL.tar.gz", true}, NameCase{"NUL .txt", true}, NameCase{"COM0", true},
        NameCase{"Data/Deep/com9.txt", true}, NameCase{"LPT0.dat", true}, NameCase{"lpt5", true},
        // The superscript digits one, two and three.
        NameCase{"COM\xC2\xB9", true}, NameCase{"com\xC2\xB2.txt", true},
        NameCase{"Data/LPT\xC2\xB3.log", true}, NameCase{"lpt\xC2\xB9.x", true},
        NameCase{"COM\xC2\xB9/readme.txt", true}, NameCase{"CONIN$", true},
        NameCase{"Data/conout$.txt", true}, NameCase{"CONIN$/x.txt", true},
        // Near misses are ordinary names.
        NameCase{"COM10.txt", false}, NameCase{"LPT.txt", false}, NameCase{"CONSOLE.txt", false},
        NameCase{"NULL", false}, NameCase{"Data/AUXI.dat", false}, NameCase{"CONIN.txt", false},
        NameCase{"CONOUT$$", false}, NameCase{"x.CON", false},
        NameCase{"COM\xE2\x81\xB4.txt", false}),  // superscript four
    [](const auto& param) { return "Name" + std::to_string(param.index); });

}  // namespace
}  // namespace Quillmarsh::Platform
