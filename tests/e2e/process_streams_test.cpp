// The real updater executable and the streams around it: a terminal that
// must see the progress line as it changes, an output whose reader has gone,
// an input line without bound, and the game, which must get nothing of the
// updater's but its three standard streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_scope.h"
#include "tests/support/raw_http_server.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records what the game was given: its ignored signals, and its open
// descriptors as ls, a program it starts, sees them (dash keeps its own
// descriptors close-on-exec). Each record is renamed into place whole.
constexpr std::string_view kGame =
    "#!/bin/sh\n"
    "grep '^SigIgn:' /proc/$$/status > signals.part && mv signals.part game-signals.txt\n"
    "ls -l /proc/self/fd > descriptors.part && mv descriptors.part game-descriptors.txt\n";

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator(5);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
  return fs::exists(file);
}

/// The descriptors above standard error in an `ls -l /proc/self/fd` listing,
/// with what they lead to, leaving out the one ls reads the listing through.
std::vector<std::string> ExtraDescriptors(const std::string& listing) {
  std::vector<std::string> extra;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::size_t nameStart = line.rfind(' ', arrow - 1) + 1;
    const int fd = std::stoi(line.substr(nameStart, arrow - nameStart));
    const std::string target = line.substr(arrow + 4);
    const bool listingItself = target.starts_with("/proc/") && target.ends_with("/fd");
    if (fd > 2 && !listingItself) extra.push_back(std::to_string(fd) + " -> " + target);
  }
  return extra;
}

class ProcessStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(install / "Quillmarsh", kGame);
    fs::permissions(install / "Quillmarsh", fs::perms(0755));
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Data" / "payload.bin", RandomBytes(100000));
  }

  void MakePackage() {
    const auto zipped = RunProcess("/usr/bin/zip", {"-q0r", packageZip.string(), "."}, "", package);
    ASSERT_EQ(zipped.ExitCode, 0) << zipped.Output;
  }

  std::string Manifest(const std::string& baseUrl) const {
    return R"({"version":"2.0.0","downloadUrl":")" + baseUrl + R"(/package.zip","sha256Hash":")" +
           Sha256Of(packageZip) + R"("})";
  }

  /// Serves the manifest and the package with keep-alive connections, which
  /// the updater's client keeps open until the run ends.
  void Serve() {
    MakePackage();
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Manifest(server->BaseUrl()), "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  std::vector<std::string> Arguments(const std::string& baseUrl) const {
    return {"--manifest-url", baseUrl + "/manifest.json", "--install-dir", install.string()};
  }

  TempDir root;
  fs::path install = root / "install";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(ProcessStreamsTest, ATerminalSeesEachProgressLineBeforeTheNextChunkArrives) {
  MakePackage();
  const std::string zip = ReadFile(packageZip);
  constexpr std::size_t kFirstChunk = 1000;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  RawHttpServer gated([&](RawHttpConnection& connection) {
    const auto answer = [&](std::string_view body) {
      return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n";
    };
    if (connection.Request().starts_with("GET /manifest.json")) {
      const std::string manifest = Manifest("http://127.0.0.1:" + std::to_string(gated.Port()));
      connection.Send(answer(manifest) + manifest);
      return;
    }
    connection.Send(answer(zip) + zip.substr(0, kFirstChunk));
    // A bound only so that a broken updater cannot hold the server for ever.
    opened.wait_for(60s);
    connection.Send(zip.substr(kFirstChunk));
  });

  char firstPercent[32];
  std::snprintf(firstPercent, sizeof firstPercent, "%.1f%%",
                static_cast<double>(kFirstChunk) / static_cast<double>(zip.size()) * 100);
  TerminalProcess updater(UpdaterExecutable(), Arguments(gated.BaseUrl()), "", root.path());
  const bool shown = updater.ReadUntil(std::string("Download progress: ") + firstPercent, 15s);
  gate.set_value();
  const ProcessResult run = updater.Finish();

  EXPECT_TRUE(shown) << "the first chunk's progress stayed in a buffer; the terminal showed:\n"
                     << run.Output;
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Download progress: 100.0%"), std::string::npos);
}

TEST_F(ProcessStreamsTest, AnOutputWhoseReaderHasGoneStopsNothing) {
  Serve();

  const ProcessResult run = RunProcessWithClosedOutput(
      UpdaterExecutable(), Arguments(server->BaseUrl()), "", root.path());

  EXPECT_EQ(run.ExitCode, 0) << "standard error:\n" << run.Output;
  EXPECT_EQ(run.Output, "") << "nothing is said about the lost output";
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_TRUE(WaitForFile(install / "game-descriptors.txt")) << "the game was started";
  const std::vector<std::string> logged = LoggedTexts(install);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.front(), "===================== Updater Started ========================");
  EXPECT_EQ(logged.back(), "===================== Updater Finished ========================");
  for (const char* line : {"Manifest fetched successfully. Version: 2.0.0",
                           "Update completed successfully.", "Game restarted."}) {
    EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
  }
}

TEST_F(ProcessStreamsTest, TheGameGetsTheStandardStreamsAloneAndTheDefaultSignals) {
  Serve();

  const ProcessResult run =
      RunProcess(UpdaterExecutable(), Arguments(server->BaseUrl()), "", root.path());

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_TRUE(WaitForFile(install / "game-descriptors.txt"));
  const std::string listing = ReadFile(install / "game-descriptors.txt");
  EXPECT_EQ(ExtraDescriptors(listing), std::vector<std::string>{}) << listing;
  ASSERT_TRUE(WaitForFile(install / "game-signals.txt"));
  const std::string signals = ReadFile(install / "game-signals.txt");
  // SIGPIPE is signal 13, bit 12 of the mask.
  const unsigned long long ignored =
      std::stoull(signals.substr(signals.find('\t') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << 12), 0u) << signals;
}

struct LongLineCase {
  const char* name;
  std::string input;
  int pleaseInputLines;
  const char* modeLine;
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class LongInputLineTest : public ProcessStreamsTest,
                          public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongInputLineTest, ALineIsReadUpToItsBoundAndTheRestOfItIsDropped) {
  WriteFile(install / "Skins" / "Brindlecove" / "skin.png", "old skin");
  WriteFile(package / "Skins" / "Brindlecove" / "skin.png", "new skin");
  Serve();

  const ProcessResult run =
      RunProcess(UpdaterExecutable(), Arguments(server->BaseUrl()), GetParam().input, root.path());

  ASSERT_EQ(run.ExitCode, 0) << run.Output.substr(0, 4000);
  const std::vector<std::string> logged = LoggedTexts(install);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "Please input y or n."),
            GetParam().pleaseInputLines);
  EXPECT_NE(std::find(logged.begin(), logged.end(), GetParam().modeLine), logged.end());
}

constexpr std::size_t kLineBound = 64 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Answers, LongInputLineTest,
    ::testing::Values(
        // The answer is the bound's last character: the line is whole.
        LongLineCase{"AtTheBound", std::string(kLineBound - 1, ' ') + "y\n", 0,
                     "Brindlecove update mode: overwrite existing files."},
        // The answer lies beyond the bound: the cut line is blank, so the
        // question comes again, and the dropped rest answers nothing.
        LongLineCase{"BeyondTheBound", std::string(kLineBound, ' ') + "y\nn\ny\n", 1,
                     "Brindlecove update mode: keep existing files and add new files only."},
        LongLineCase{"FarBeyondTheBound", std::string(10 * kLineBound, 'y') + "\nn\ny\n", 1,
                     "Brindlecove update mode: keep existing files and add new files only."}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Quillmarsh::Testing
