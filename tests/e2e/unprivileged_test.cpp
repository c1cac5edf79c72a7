// The real updater run as the user nobody, since root passes every
// permission test: a folder it may not look into is no folder to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

/// Gives the tree below folder to nobody, so the updater may write there.
void GiveToNobody(const fs::path& folder) {
  const auto result = RunProcess("/bin/chown", {"-R", "nobody:nogroup", folder.string()}, "", "/");
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

TEST(UnprivilegedRunTest, SkinFolderThatCannotBeExaminedIsNotThere) {
  if (geteuid() != 0 || !fs::exists(kSetpriv)) {
    GTEST_SKIP() << "needs root and setpriv to run the updater as nobody";
  }
  TempDir root;
  fs::permissions(root.path(), fs::perms(0755));
  const fs::path install = root / "install";
  WriteFile(install / "Engine.dll", "old engine");
  WriteFile(install / "Skins" / "Brindlecove" / "skin.png", "old skin");
  WriteFile(root / "package" / "Engine.dll", "new engine");
  const fs::path packageZip = root / "package.zip";
  ASSERT_EQ(
      RunProcess("/usr/bin/zip", {"-qr", packageZip.string(), "."}, "", root / "package").ExitCode,
      0);
  GiveToNobody(install);
  fs::permissions(install / "Skins", fs::perms::none);

  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"2.0.0","downloadUrl":")" + server.BaseUrl() +
                          R"(/package.zip","sha256Hash":")" + Sha256Of(packageZip) + R"("})",
                      "application/json");
    });
    s.Get("/package.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(ReadFile(packageZip), "application/zip");
    });
  });
  const ProcessResult run = RunProcess(
      kSetpriv,
      {"--reuid=nobody", "--regid=nogroup", "--clear-groups", UpdaterExecutable().string(),
       "--manifest-url", server.BaseUrl() + "/manifest.json", "--install-dir", install.string()},
      "", root.path());
  fs::permissions(install / "Skins", fs::perms(0755));

  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Unexpected error"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Brindlecove is detected!"), std::string::npos);
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_EQ(ReadFile(install / "Skins" / "Brindlecove" / "skin.png"), "old skin");
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
}

}  // namespace
}  // namespace Quillmarsh::Testing
