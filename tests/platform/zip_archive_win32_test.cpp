// The names a Windows file system cannot hold as the file an entry says,
// judged on archives that libzip itself writes.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/utf8_path.h"
#include "platform/zip_archive.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Platform {
namespace {

namespace fs = std::filesystem;

/// An archive with a harmless entry first and then one named name, its name
/// marked as UTF-8.
void WriteArchive(const fs::path& archive, const std::string& name) {
  int error = 0;
  zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << "libzip error " << error;
  for (const std::string& entry : {std::string("first.txt"), name}) {
    static constexpr char kData[] = "data";
    zip_source_t* source = zip_source_buffer(zip, kData, sizeof kData - 1, 0);
    ASSERT_NE(source, nullptr);
    if (zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      FAIL() << entry << ": " << zip_strerror(zip);
    }
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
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
  WriteArchive(archive, GetParam().name);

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
