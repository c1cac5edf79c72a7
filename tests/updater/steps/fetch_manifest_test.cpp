/*
 * Exercises Program::FetchManifest, which reads Program::ManifestUrl and fills Program::Manifest,
 * using a local raw HTTP server. The tests check that the request target gains a t= parameter
 * holding the current Unix seconds, that a single attempt is made, and that every failure prints
 * one red line and leaves no manifest. On success, one green line reports the version and each
 * member is compared. Handlers pick their response by the case index in the request path, which
 * CaseUrl builds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/http_client_override.h"
#include "tests/support/program_scope.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refused_port.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

using Shared::Responses::UpdateManifest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr ConsoleColor kRed = ConsoleColor::Red;
constexpr ConsoleColor kGreen = ConsoleColor::Green;

// Content-Length always matches the body, and the content type defaults to JSON in UTF-8 unless a
// case overrides it.
std::string Answer(std::string_view body,
                   std::string_view contentType = "application/json; charset=utf-8") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

/// The request URL of case index of a table.
std::string CaseUrl(const RawHttpServer& server, std::size_t index) {
  // The path "/index" is what the handler's CaseOf(connection) reads back to select the same row
  // of the table.
  return server.BaseUrl() + "/" + std::to_string(index);
}

class FetchManifestTest : public ::testing::Test {
 protected:
  // The step takes its URL from Program::ManifestUrl, so the URL must be stored there before the
  // call.
  bool Fetch(const std::string& url) {
    Program::ManifestUrl = url;
    return Program::FetchManifest();
  }

  ProgramScope scope;
};

TEST_F(FetchManifestTest, RequestCarriesTheCurrentSecondsAndPrintsNoUrl) {
  struct Case {
    std::string path;
    std::string expectedPrefix;
  };
  // A path without a query gets "?t=", while one that already has a query gets "&t=" appended.
  const std::vector<Case> cases = {
      {"/manifests/stable.json", "/manifests/stable.json?t="},
      {"/manifest?channel=beta", "/manifest?channel=beta&t="},
  };
  RawHttpServer server(
      [](RawHttpConnection& connection) { connection.Send(Answer(R"({"version":"1.4.0"})")); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    ProgramScope run;
    // Reading the time before and after the call brackets the seconds the request must carry.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Fetch(server.BaseUrl() + cases[i].path));
    const std::time_t after = std::time(nullptr);

    // The server counts requests across all cases, so case i must leave exactly i + 1.
    ASSERT_EQ(server.Requests().size(), i + 1) << "one attempt, no retry";
    const std::string target = TargetOf(server.Requests()[i]);
    ASSERT_THAT(target, StartsWith(cases[i].expectedPrefix));
    const std::string seconds = target.substr(cases[i].expectedPrefix.size());
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << seconds;
    EXPECT_GE(std::stoll(seconds), before);
    EXPECT_LE(std::stoll(seconds), after);
    EXPECT_THAT(server.Requests()[i], StartsWith("GET "));

    EXPECT_EQ(run.console().Output(),
              "[2026-03-07 09:05:02] Manifest fetched successfully. Version: 1.4.0\n");
    // The timestamp parameter goes only into the request; the stored URL keeps its original form.
    EXPECT_EQ(Program::ManifestUrl, server.BaseUrl() + cases[i].path) << "not stored";
  }
}

TEST_F(FetchManifestTest, RequestThatGetsNoResponse) {
  struct Case {
    std::string url;
    std::string linePrefix;
  };
  const RefusedPort refused;
  const std::vector<Case> cases = {
      {refused.BaseUrl() + "/manifest.json",
       "Failed to fetch manifest: Couldn't connect to server"},
      {"manifests/stable.json", "Failed to fetch manifest: Invalid URL"},
      {"ftp://127.0.0.1/manifest.json",
       "Failed to fetch manifest: Only http and https URLs are supported, not 'ftp'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ProgramScope run;
    EXPECT_FALSE(Fetch(c.url));
    ASSERT_EQ(run.console().Lines().size(), 1u);
    EXPECT_THAT(run.console().Lines()[0].Text, StartsWith(c.linePrefix));
    EXPECT_EQ(run.console().Lines()[0].Color, kRed);
    // No request target, and so no t= parameter, appears in the output of these failures.
    EXPECT_THAT(run.console().Output(), Not(HasSubstr("t=")));
    EXPECT_FALSE(Program::Manifest.has_value());
  }
}

TEST_F(FetchManifestTest, StatusOutsideSuccessFailsBeforeTheBodyIsRead) {
  struct Case {
    std::string statusLine;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 404 Not Found",
       "Failed to fetch manifest: Response status code does not indicate success: 404 (Not "
       "Found)."},
      {"HTTP/1.1 503 ",
       "Failed to fetch manifest: Response status code does not indicate success: 503 (Service "
       "Unavailable)."},
      {"HTTP/1.1 599 ",
       "Failed to fetch manifest: Response status code does not indicate success: 599."},
  };
  // The announced body never comes: reading it would end in the stall
  // message instead of the status test's.
  HttpClientOverride client(5s);
  // Headers announce 50 body bytes that never come, and the connection stays open until the client
  // closes it.
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(cases.at(CaseOf(connection)).statusLine + "\r\nContent-Length: 50\r\n\r\n");
    connection.WaitForClose();
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].statusLine);
    ProgramScope run;
    EXPECT_FALSE(Fetch(CaseUrl(server, index)));
    // The 503 case gets a standard reason phrase where the server sent none; the 599 case has no
    // reason phrase, so nothing follows the code.
    EXPECT_THAT(run.console().Lines(), ElementsAre(ShownLine{cases[index].line, kRed}));
    EXPECT_FALSE(Program::Manifest.has_value());
  }
}

TEST_F(FetchManifestTest, BodyThatCannotBeReadOrDecodedAsText) {
  struct Case {
    std::string name;
    std::string bytes;  // all the server sends before it closes
    bool stall;
    /// The client's stall bound. Only the stalled case may end by it; the cut
    /// must end the others whatever the machine's speed.
    std::chrono::milliseconds stallBound;
    std::string linePrefix;
  };
  // Far beyond the slowest sanitizer run, yet short of the suite's time limit.
  constexpr std::chrono::milliseconds kUnreached = 60s;
  // "cut short" ends when the handler returns and the connection closes mid-body; "stalled" keeps
  // it open, so only the 300 ms bound ends it.
  const std::vector<Case> cases = {
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\":", false,
       kUnreached, "Failed to fetch manifest: Transferred a partial file"},
      {"stalled", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\":", true, 300ms,
       "Failed to fetch manifest: The response body stalled: no data arrived for 300 ms."},
      {"unknown charset", Answer("{}", "application/json; charset=x-klingon"), false, kUnreached,
       "Failed to fetch manifest: The character set 'x-klingon' named by the response's "
       "Content-Type is not supported."},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(cases.at(CaseOf(connection)).bytes);
    if (cases.at(CaseOf(connection)).stall) connection.WaitForClose();
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    HttpClientOverride client(cases[index].stallBound);
    ProgramScope run;
    EXPECT_FALSE(Fetch(CaseUrl(server, index)));
    ASSERT_EQ(run.console().Lines().size(), 1u);
    EXPECT_THAT(run.console().Lines()[0].Text, StartsWith(cases[index].linePrefix));
    EXPECT_EQ(run.console().Lines()[0].Color, kRed);
    EXPECT_FALSE(Program::Manifest.has_value());
  }
}

TEST_F(FetchManifestTest, TextTheReaderRefusesCarriesItsMessage) {
  struct Case {
    std::string body;
    std::string message;
  };
  // Shared prefix of the reader's syntax errors; type mismatches use a shorter message without it.
  const std::string syntax = "[json.exception.parse_error.101] parse error at line ";
  const std::vector<Case> cases = {
      {"", syntax + "1, column 1: syntax error while parsing value - unexpected end of input; "
                    "expected '[', '{', or a literal"},
      {"  \r\n\t ", syntax + "2, column 3: syntax error while parsing value - unexpected end "
                             "of input; expected '[', '{', or a literal"},
      {"{\"version\":", syntax + "1, column 12: syntax error while parsing value - unexpected "
                                 "end of input; expected '[', '{', or a literal"},
      {"{\"version\":\"1.0\"} trailing",
       syntax + "1, column 21: syntax error while parsing value - invalid literal; last read: "
                "'\"1.0\"} tra'; expected end of input"},
      {"{\"version\":\"1.0\"}{}", syntax + "1, column 18: syntax error while parsing value - "
                                           "unexpected '{'; expected end of input"},
      {"[]", "parse error at line 1, column 1: type must be object or null, but is array"},
      {"42", "parse error at line 1, column 2: type must be object or null, but is number"},
      {"\"1.0\"", "parse error at line 1, column 5: type must be object or null, but is string"},
      {"true", "parse error at line 1, column 4: type must be object or null, but is boolean"},
      {"{\"version\":5}",
       "parse error at line 1, column 12: member 'version' must be string or null, but is number"},
      {"{\"downloadUrl\":{}}",
       "parse error at line 1, column 16: member 'downloadUrl' must be string or null, but is "
       "object"},
      {"{'version':'1.0'}", syntax + "1, column 2: syntax error while parsing object key - "
                                     "invalid literal; last read: '{''; expected string literal"},
      {"nul", syntax + "1, column 4: syntax error while parsing value - invalid literal; last "
                       "read: 'nul'"},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(Answer(cases.at(CaseOf(connection)).body));
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE("body: " + cases[index].body);
    ProgramScope run;
    const bool result = Fetch(CaseUrl(server, index));
    EXPECT_FALSE(result);
    EXPECT_THAT(run.console().Lines(),
                ElementsAre(ShownLine{"Failed to fetch manifest: " + cases[index].message, kRed}));
    EXPECT_FALSE(Program::Manifest.has_value());
  }
}

// Bytes that are not valid UTF-8, whether in the reader's excerpt or in the reason phrase, are
// each replaced in the printed line by one replacement sequence.
TEST_F(FetchManifestTest, ForeignTextInTheFailureLineIsMadeValidUtf8) {
  struct Case {
    std::string response;
    std::string line;
  };
  const std::vector<Case> cases = {
      // The reader's excerpt holds the first byte of a no-break space alone.
      {Answer("\xC2\xA0{}"),
       "Failed to fetch manifest: [json.exception.parse_error.101] parse error at line 1, "
       "column 1: syntax error while parsing value - invalid literal; last read: "
       "'\xEF\xBF\xBD'"},
      // A reason phrase in Latin-1.
      {"HTTP/1.1 404 Introuvable \xE9t\xE9\r\nContent-Length: 0\r\n\r\n",
       "Failed to fetch manifest: Response status code does not indicate success: 404 "
       "(Introuvable \xEF\xBF\xBDt\xEF\xBF\xBD)."},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(cases.at(CaseOf(connection)).response);
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(index);
    ProgramScope run;
    EXPECT_FALSE(Fetch(CaseUrl(server, index)));
    EXPECT_THAT(run.console().Lines(), ElementsAre(ShownLine{cases[index].line, kRed}));
  }
}

TEST_F(FetchManifestTest, NullDocumentIsRefused) {
  // A null document, even surrounded by whitespace or after a byte-order mark, gets its own
  // message rather than a parse error.
  for (const std::string body : {"null", " null\r\n", "\xEF\xBB\xBFnull"}) {
    SCOPED_TRACE(body);
    ProgramScope run;
    // A new server per case answers every request the same way, so no case index is needed.
    RawHttpServer server([&](RawHttpConnection& connection) { connection.Send(Answer(body)); });
    EXPECT_FALSE(Fetch(server.BaseUrl() + "/manifest.json"));
    EXPECT_THAT(run.console().Lines(),
                ElementsAre(ShownLine{"Manifest is null after deserialization.", kRed}));
    EXPECT_FALSE(Program::Manifest.has_value());
  }
}

TEST_F(FetchManifestTest, AnyObjectIsStoredAndReported) {
  struct Case {
    std::string name;
    std::string body;
    std::string contentType;
    std::string line;
    UpdateManifest manifest;
  };
  const std::string full =
      R"({"version":"2.0.1","downloadUrl":"https://cdn.example/u.zip","sha256Hash":"ab12",)"
      R"("releaseNotes":"Fixes","minimumVersion":"1.9"})";
  // The aggregate order is Version, DownloadUrl, Sha256Hash, ReleaseNotes and MinimumVersion,
  // matching the member comparisons below.
  const UpdateManifest fullManifest{"2.0.1", "https://cdn.example/u.zip", "ab12", "Fixes", "1.9"};
  UpdateManifest nullVersion;
  nullVersion.Version = std::nullopt;
  // The UTF-16 body is built from its mark followed by each ASCII character paired with a zero
  // byte, low byte first.
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string(R"({"version":"3"})")) utf16 += std::string{c, '\0'};
  UpdateManifest version3;
  version3.Version = "3";

  const std::vector<Case> cases = {
      {"empty object", "{}", "application/json",
       "Manifest fetched successfully. Version: ", UpdateManifest{}},
      {"null version", R"({"version":null})", "application/json",
       "Manifest fetched successfully. Version: ", nullVersion},
      {"every member", full, "application/json; charset=utf-8",
       "Manifest fetched successfully. Version: 2.0.1", fullManifest},
      {"byte-order mark", "\xEF\xBB\xBF" + full, "application/json",
       "Manifest fetched successfully. Version: 2.0.1", fullManifest},
      {"UTF-16 by its mark", utf16, "application/json", "Manifest fetched successfully. Version: 3",
       version3},
  };
  RawHttpServer server([&](RawHttpConnection& connection) {
    connection.Send(
        Answer(cases.at(CaseOf(connection)).body, cases.at(CaseOf(connection)).contentType));
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.name);
    ProgramScope run;
    EXPECT_TRUE(Fetch(CaseUrl(server, index)));
    EXPECT_THAT(run.console().Lines(), ElementsAre(ShownLine{c.line, kGreen}));
    ASSERT_TRUE(Program::Manifest.has_value());
    // Each member is compared on its own, so a failure names the member that differs.
    EXPECT_EQ(Program::Manifest->Version, c.manifest.Version);
    EXPECT_EQ(Program::Manifest->DownloadUrl, c.manifest.DownloadUrl);
    EXPECT_EQ(Program::Manifest->Sha256Hash, c.manifest.Sha256Hash);
    EXPECT_EQ(Program::Manifest->ReleaseNotes, c.manifest.ReleaseNotes);
    EXPECT_EQ(Program::Manifest->MinimumVersion, c.manifest.MinimumVersion);
  }
}

}  // namespace
}  // namespace Quillmarsh::Testing
