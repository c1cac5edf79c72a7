/*
 * Exercises Program::DownloadZip against a local raw HTTP server. It checks the return value, the
 * stamped transcript and the coloured lines on the console, the bytes left at the target path, and
 * Program::LastDownload. Each case runs in its own ProgramScope, and SetDownloadUrl installs a
 * manifest holding only the URL before the step is called. The server handler picks its response
 * with CaseOf(connection), so each request path carries the case index. ProgressTexts and DigestOf
 * turn the transcript and the expected body into values the assertions can compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "tests/support/file_contents.h"
#include "tests/support/http_client_override.h"
#include "tests/support/open_files.h"
#include "tests/support/program_scope.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refused_port.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using Shared::Responses::UpdateManifest;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr ConsoleColor kWhite = ConsoleColor::White;
constexpr ConsoleColor kGreen = ConsoleColor::Green;
constexpr ConsoleColor kRed = ConsoleColor::Red;
// The prefix every line of the Output transcript is expected to carry under a ProgramScope's
// default clock; Lines() holds the same lines without it.
constexpr const char* kStamp = "[2026-03-07 09:05:02] ";
/// A stall bound for cases that must end otherwise: far beyond the slowest
/// sanitizer run, yet short of the suite's time limit if the end never comes.
constexpr std::chrono::milliseconds kUnreachedStallBound = std::chrono::seconds(60);

// Announces the exact body size, so the client knows the total; for example, Ok("PK") sends
// Content-Length: 2 followed by PK.
std::string Ok(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

/// The progress texts of a console transcript, each without its carriage
/// return; the status lines after the last one are not part of it.
std::vector<std::string> ProgressTexts(const std::string& output) {
  // Each text starts after a carriage return and runs to the next carriage return or line feed,
  // and scanning stops at the first line feed. For example, "\rA\rB\nC" gives "A" and "B"; a
  // transcript without any carriage return gives an empty list.
  std::vector<std::string> texts;
  std::size_t start = output.find('\r');
  while (start != std::string::npos) {
    const std::size_t next = output.find_first_of("\r\n", start + 1);
    // When no delimiter follows, the length npos takes the rest of the string, and the next line
    // then ends the loop.
    texts.push_back(output.substr(start + 1, next == std::string::npos ? next : next - start - 1));
    start = next != std::string::npos && output[next] == '\r' ? next : std::string::npos;
  }
  return texts;
}

// Hashes the raw bytes as std::byte so the digest can be compared directly with
// LastDownload->Sha256.
std::array<std::uint8_t, 32> DigestOf(const std::string& bytes) {
  Platform::Sha256 digest;
  digest.Update(std::as_bytes(std::span(bytes.data(), bytes.size())));
  return digest.Final();
}

void SetDownloadUrl(std::optional<std::string> url) {
  // The whole manifest is replaced, so members left by an earlier case are reset and only
  // DownloadUrl is set; nullopt stands for an absent member.
  Program::Manifest = UpdateManifest{};
  Program::Manifest->DownloadUrl = std::move(url);
}

// Each test gets a fresh program state and temporary directory; zip must be declared after dir
// because it is initialised from it.
class DownloadZipTest : public ::testing::Test {
 protected:
  ProgramScope scope;
  TempDir dir;
  const fs::path zip = dir / "update.zip";
};

TEST_F(DownloadZipTest, MissingUrlMakesNoRequestAndNoFile) {
  struct Case {
    std::string name;
    bool manifest;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases = {
      {"no manifest", false, ""},
      {"absent url", true, std::nullopt},
      {"empty url", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scope per case; the no-manifest case relies on it leaving Program::Manifest unset,
    // so that case's url field is never used.
    ProgramScope run;
    if (c.manifest) SetDownloadUrl(c.url);
    EXPECT_FALSE(Program::DownloadZip(zip.string()));
    EXPECT_EQ(run.console().Output(), std::string(kStamp) + "Download URL is empty.\n");
    // The empty-URL refusal is the only failure in this file shown in red; every other failure
    // line here is white.
    EXPECT_THAT(run.console().Lines(), ElementsAre(ShownLine{"Download URL is empty.", kRed}));
    EXPECT_FALSE(fs::exists(zip));
  }
}

TEST_F(DownloadZipTest, UrlThatGetsNoResponseLeavesNoFile) {
  struct Case {
    std::string url;
    std::string linePrefix;
  };
  // Gives a base URL whose connection attempt is refused, so the step fails before any response
  // arrives.
  const RefusedPort refused;
  const std::vector<Case> cases = {
      {"   ", "Failed to download ZIP: Invalid URL"},
      {"update.zip", "Failed to download ZIP: Invalid URL"},
      {"ftp://127.0.0.1/update.zip",
       "Failed to download ZIP: Only http and https URLs are supported, not 'ftp'."},
      {refused.BaseUrl() + "/update.zip", "Failed to download ZIP: Couldn't connect to server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("url: '" + c.url + "'");
    ProgramScope run;
    SetDownloadUrl(c.url);
    EXPECT_FALSE(Program::DownloadZip(zip.string()));
    ASSERT_EQ(run.console().Lines().size(), 1u);
    // Only the prefix is fixed, since the client may append detail after the reason.
    EXPECT_THAT(run.console().Lines()[0].Text, StartsWith(c.linePrefix));
    EXPECT_EQ(run.console().Lines()[0].Color, kWhite);
    EXPECT_FALSE(fs::exists(zip));
  }
}

TEST_F(DownloadZipTest, RefusedStatusTouchesNoFile) {
  RawHttpServer server([](RawHttpConnection& connection) {
    connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  });
  const std::string line =
      "Failed to download ZIP: Response status code does not indicate success: 404 (Not Found).";
  SetDownloadUrl(server.BaseUrl() + "/update.zip");
  // Stands for a package recorded by an earlier run; the failed download must clear it.
  Program::LastDownload = DownloadedPackage{zip.string(), {}, {}};  // an earlier download's

  EXPECT_FALSE(Program::DownloadZip(zip.string()));
  EXPECT_THAT(scope.console().Lines(), ElementsAre(ShownLine{line, kWhite}));
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_FALSE(Program::LastDownload.has_value()) << "a failed download vouches for no file";

  // A file already there is neither emptied nor replaced.
  WriteFile(zip, "earlier package");
  // This runs in the same fixture scope, so the 404 from the first call repeats while a file now
  // exists at the path.
  EXPECT_FALSE(Program::DownloadZip(zip.string()));
  EXPECT_EQ(ReadFile(zip), "earlier package");
}

TEST_F(DownloadZipTest, WholeBodiesAreWrittenAndReported) {
  struct Case {
    std::string name;
    std::string response;
    std::string body;
    bool progress;
  };
  // Only the case with a known, non-zero length expects progress texts; the unsized, empty and
  // chunked bodies expect only the two status lines.
  const std::string large = RandomBytes(100'000);
  const std::string unsized = RandomBytes(20'000);
  const std::vector<Case> cases = {
      {"exact length", Ok(large), large, true},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + unsized, unsized, false},
      {"length 0", Ok(""), "", false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "hello", false},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    // The request path "/i" selects row i, so the response matches the case the loop is running.
    connection.Send(cases.at(CaseOf(connection)).response);
  });

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ProgramScope run;
    // Left as it is by the step: no trimming, no parameter of its own.
    const std::string target = "/" + std::to_string(i) + "?sig=a%2Fb";
    SetDownloadUrl(server.BaseUrl() + target);
    // The old content is longer than every body, so any bytes left over from it would show up in
    // ReadFile.
    WriteFile(zip, RandomBytes(150'000));  // longer than any body: must be emptied

    EXPECT_TRUE(Program::DownloadZip(zip.string()));
    EXPECT_EQ(TargetOf(server.Requests().back()), target);
    EXPECT_EQ(ReadFile(zip), c.body);
    // The step must have closed the file before returning.
    EXPECT_FALSE(IsOpenInThisProcess(zip));
    ASSERT_TRUE(Program::LastDownload.has_value());
    EXPECT_EQ(Program::LastDownload->Path, zip.string());
    EXPECT_EQ(Program::LastDownload->Sha256, DigestOf(c.body));

    const std::string success =
        "ZIP downloaded successfully. Size: " + std::to_string(c.body.size()) + " bytes";
    const std::string output = run.console().Output();
    // A blank stamped line comes before the green success line.
    const std::string statusLines = std::string(kStamp) + "\n" + kStamp + success + "\n";
    if (!c.progress) {
      EXPECT_EQ(output, statusLines);
      EXPECT_THAT(run.console().Lines(),
                  ElementsAre(ShownLine{"", kWhite}, ShownLine{success, kGreen}));
      continue;
    }
    // Progress lines, one line end, then the two status lines.
    EXPECT_THAT(output, EndsWith("Download progress: 100.0%\n" + statusLines));
    ASSERT_EQ(run.console().Lines().size(), 3u);
    // The first line is the end of the progress line, whose texts reach the console through
    // carriage returns and leave no text of their own in Lines().
    EXPECT_EQ(run.console().Lines()[0].Text, "");
    EXPECT_EQ(run.console().Lines()[1], (ShownLine{"", kWhite}));
    EXPECT_EQ(run.console().Lines()[2], (ShownLine{success, kGreen}));

    const std::vector<std::string> progress = ProgressTexts(output);
    // No read delivers more than the step's 8192-byte buffer.
    EXPECT_GE(progress.size(), (large.size() + 8191) / 8192);
    double previous = -1;
    for (const std::string& text : progress) {
      ASSERT_THAT(text, StartsWith(std::string(kStamp) + "Download progress: "));
      ASSERT_THAT(text, EndsWith("%"));
      // The number lies between the last space and the trailing percent sign; "... progress:
      // 42.5%" gives "42.5".
      const std::string number =
          text.substr(text.rfind(' ') + 1, text.size() - text.rfind(' ') - 2);
      // The first dot must be second to last, so each percentage has exactly one decimal digit.
      ASSERT_EQ(number.find('.'), number.size() - 2) << text;
      const double percent = std::stod(number);
      // Percentages may repeat but never go down.
      EXPECT_GE(percent, previous) << text;
      previous = percent;
    }
  }
}

/// A clock that moves one second on every reading and opens a gate at the
/// first, which the first progress line takes.
class GateClock final : public Platform::Clock {
 public:
  // The first reading yields seconds 10, the second 11, and so on, so each stamp shows which
  // reading produced it.
  Platform::LocalDateTime Now() const override {
    const int reading = readings_++;
    // A promise can be fulfilled only once, so only reading 0 opens the gate.
    if (reading == 0) firstReading_.set_value();
    return {2026, 3, 7, 9, 5, 10 + reading};
  }
  // The future can be taken only once per promise; the test shares it with the server thread.
  std::future<void> FirstReading() { return firstReading_.get_future(); }

 private:
  // Now() is const, so the counter and the promise are mutable.
  mutable std::atomic<int> readings_ = 0;
  mutable std::promise<void> firstReading_;
};

TEST_F(DownloadZipTest, ProgressOfASmallFirstChunkUnderTheCulture) {
  struct Case {
    std::size_t total;
    std::string separator;
    std::string firstPercent;
    std::string lastPercent;
  };
  // A first chunk of one byte gives 1/2001 ≈ 0.0500%, shown as 0.0, while 1/2000 = 0.05% is shown
  // as 0.1. Likewise 1/3 gives 33,3 and 1/8 gives 12,5 under a comma separator.
  const std::vector<Case> cases = {
      {2001, ".", "0.0", "100.0"},
      {2000, ".", "0.1", "100.0"},
      {3, ",", "33,3", "100,0"},
      {8, ",", "12,5", "100,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " bytes, separator " + c.separator);
    ProgramScope run;
    Program::Culture->DecimalSeparator = c.separator;
    auto clock = std::make_unique<GateClock>();
    // The future must be taken before the clock's ownership moves into Program::Clock.
    std::shared_future<void> gate = clock->FirstReading().share();
    Program::Clock = std::move(clock);
    const std::string body = RandomBytes(c.total);
    RawHttpServer server([&](RawHttpConnection& connection) {
      const std::string response = Ok(body);
      // head is the length of the status line and headers, so the first Send carries them plus
      // exactly one body byte.
      const std::size_t head = response.size() - body.size();
      connection.Send(response.substr(0, head + 1));
      // The rest only once the first byte has been shown, so it comes alone.
      gate.wait_for(30s);
      connection.Send(response.substr(head + 1));
    });
    SetDownloadUrl(server.BaseUrl() + "/update.zip");

    EXPECT_TRUE(Program::DownloadZip(zip.string()));
    EXPECT_EQ(ReadFile(zip), body);
    const std::vector<std::string> progress = ProgressTexts(run.console().Output());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), "[2026-03-07 09:05:10] Download progress: " + c.firstPercent + "%");
    // The first 22 characters are the stamp; the second text must carry the clock's second
    // reading.
    EXPECT_EQ(progress[1].substr(0, 22), "[2026-03-07 09:05:11] ") << "the time is read anew";
    EXPECT_THAT(progress.back(), EndsWith("] Download progress: " + c.lastPercent + "%"));
  }
}

TEST_F(DownloadZipTest, BrokenTransferLeavesTheReceivedBytesClosed) {
  struct Case {
    std::string name;
    bool stall;
    /// The client's stall bound. Only the stalled case may end by it; the cut
    /// must end the other whatever the machine's speed.
    std::chrono::milliseconds stallBound;
    std::string linePrefix;
  };
  // Both cases receive 5000 of the 20000 announced bytes, so the last progress text reads 25.0%.
  const std::vector<Case> cases = {
      {"cut short", false, kUnreachedStallBound,
       "Failed to download ZIP: Transferred a partial file"},
      {"stalled", true, 300ms,
       "Failed to download ZIP: The response body stalled: no data arrived for 300 ms."},
  };
  const std::string received = RandomBytes(5000);
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + received);
    // In the stalled case the handler keeps the connection open until the client closes it, so
    // only the stall bound can end the transfer; otherwise returning closes it early.
    if (cases.at(CaseOf(connection)).stall) connection.WaitForClose();
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The override sets the client's stall bound for this iteration only.
    HttpClientOverride client(cases[i].stallBound);
    ProgramScope run;
    SetDownloadUrl(server.BaseUrl() + "/" + std::to_string(i));

    EXPECT_FALSE(Program::DownloadZip(zip.string()));
    const auto& lines = run.console().Lines();
    ASSERT_EQ(lines.size(), 1u) << "no success line";
    EXPECT_THAT(lines[0].Text, StartsWith(cases[i].linePrefix));
    EXPECT_EQ(lines[0].Color, kWhite);
    // The failure line follows the last progress text on the same console line.
    EXPECT_THAT(run.console().Output(),
                HasSubstr("Download progress: 25.0%" + std::string(kStamp) + lines[0].Text));
    // The bytes that did arrive stay in the file.
    EXPECT_EQ(ReadFile(zip), received);
    EXPECT_FALSE(IsOpenInThisProcess(zip));
  }
}

// The stall bound runs from the headers on, not only between chunks.
TEST_F(DownloadZipTest, BodyThatNeverStartsFailsAsAStall) {
  HttpClientOverride client(300ms);
  RawHttpServer server([](RawHttpConnection& connection) {
    // The headers arrive but no body byte ever does, so neither a progress text nor any data
    // reaches the file.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n");
    connection.WaitForClose();
  });
  SetDownloadUrl(server.BaseUrl() + "/update.zip");

  EXPECT_FALSE(Program::DownloadZip(zip.string()));
  EXPECT_THAT(scope.console().Lines(),
              ElementsAre(ShownLine{
                  "Failed to download ZIP: The response body stalled: no data arrived for 300 ms.",
                  kWhite}));
  EXPECT_EQ(scope.console().Output().find("Download progress"), std::string::npos);
  // The file is already created and emptied before the body stalls.
  EXPECT_EQ(ReadFile(zip), "");
  EXPECT_FALSE(IsOpenInThisProcess(zip));
}

TEST_F(DownloadZipTest, OutputThatCannotBeOpenedFailsAfterTheRequest) {
  // A regular file used as a parent directory makes the open fail with "Not a directory".
  WriteFile(dir / "plain-file", "x");
  struct Case {
    fs::path path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "missing" / "update.zip", "No such file or directory"},
      {dir / "plain-file" / "update.zip", "Not a directory"},
  };
  RawHttpServer server([](RawHttpConnection& connection) { connection.Send(Ok("PK")); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path.string());
    ProgramScope run;
    SetDownloadUrl(server.BaseUrl() + "/update.zip");

    EXPECT_FALSE(Program::DownloadZip(cases[i].path.string()));
    // The request count grows by one per case even though the file cannot be opened, so the
    // request is sent before the open is tried.
    EXPECT_EQ(server.Requests().size(), i + 1) << "the request comes first";
    EXPECT_THAT(run.console().Lines(),
                ElementsAre(ShownLine{"Failed to download ZIP: cannot open file '" +
                                          cases[i].path.string() + "': " + cases[i].reason,
                                      kWhite}));
    EXPECT_FALSE(fs::exists(cases[i].path.parent_path() / "update.zip"));
  }
  // The step does not create missing parent directories.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(DownloadZipTest, FullDiskFailsTheDownloadEvenAfterTheSuccessLines) {
  // /dev/full opens for writing but every write that reaches it fails with "No space left on
  // device".
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string failure =
      "Failed to download ZIP: cannot write file '/dev/full': No space left on device";
  const std::string small = RandomBytes(100);
  const std::string large = RandomBytes(50'000);
  RawHttpServer server([&](RawHttpConnection& connection) {
    // Path /0 gets 100 bytes, which stay buffered until close; path /1 gets 50000, enough to make
    // a write fail during the transfer.
    connection.Send(Ok(CaseOf(connection) == 0 ? small : large));
  });

  {
    // Small enough to wait in the file's buffer until it is closed.
    ProgramScope run;
    SetDownloadUrl(server.BaseUrl() + "/0");
    EXPECT_FALSE(Program::DownloadZip("/dev/full"));
    const auto& lines = run.console().Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].Text, "") << "the end of the progress line";
    EXPECT_EQ(lines[1], (ShownLine{"", kWhite}));
    EXPECT_EQ(lines[2], (ShownLine{"ZIP downloaded successfully. Size: 100 bytes", kGreen}));
    // The close fails after the success lines are already shown, and the step still returns false.
    EXPECT_EQ(lines[3], (ShownLine{failure, kWhite}));
  }
  {
    ProgramScope run;
    SetDownloadUrl(server.BaseUrl() + "/1");
    EXPECT_FALSE(Program::DownloadZip("/dev/full"));
    ASSERT_FALSE(run.console().Lines().empty());
    EXPECT_EQ(run.console().Lines().back(), (ShownLine{failure, kWhite}));
    // Here the write fails mid-transfer, so only the failure line is shown, after the progress
    // texts on the same console line.
    EXPECT_EQ(run.console().Lines().size(), 1u) << "no success line";
  }
}

}  // namespace
}  // namespace Quillmarsh::Testing
