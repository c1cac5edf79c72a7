/*
 * Checks the JSON binding of the update manifest record in three parts: decoding through the
 * shared context's type description, the description itself, and the indented writer. Decode
 * passes the text and the Default context's UpdateManifest description to Deserialize. A refusal
 * surfaces as a JsonException, whose message DecodeError captures. The table-driven cases pair
 * each document with the record or the message it must produce, and Record builds expected records
 * so that a row names only the members it sets. Later tests check that the context is one shared
 * instance, that the reader follows the options of the description it receives, and that written
 * text decodes back to the same record.
 */
#include "updater/update_manifest_serialization_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace Quillmarsh::Updater {
namespace {

using Shared::Responses::UpdateManifest;
using Text = std::optional<std::string>;
using namespace std::string_literals;

// Gives the tables a short spelling for an absent member, which must stay distinct from the empty
// string that Record uses by default.
constexpr std::nullopt_t None = std::nullopt;

// Every parameter defaults to an empty string, not to absent, because members a document does not
// name keep the value a fresh record has, as the "{}" row and the CreateObject check both expect;
// pass None to expect a null member.
UpdateManifest Record(Text version = "", Text downloadUrl = "", Text sha256Hash = "",
                      Text releaseNotes = "", Text minimumVersion = "") {
  UpdateManifest manifest;
  manifest.Version = std::move(version);
  manifest.DownloadUrl = std::move(downloadUrl);
  manifest.Sha256Hash = std::move(sha256Hash);
  manifest.ReleaseNotes = std::move(releaseNotes);
  manifest.MinimumVersion = std::move(minimumVersion);
  return manifest;
}

// Each of the five members gets its own EXPECT_EQ, so one mismatch does not hide the others, and
// comparing std::optional values tells a null member apart from an empty string.
void ExpectSameRecord(const UpdateManifest& actual, const UpdateManifest& expected) {
  EXPECT_EQ(actual.Version, expected.Version);
  EXPECT_EQ(actual.DownloadUrl, expected.DownloadUrl);
  EXPECT_EQ(actual.Sha256Hash, expected.Sha256Hash);
  EXPECT_EQ(actual.ReleaseNotes, expected.ReleaseNotes);
  EXPECT_EQ(actual.MinimumVersion, expected.MinimumVersion);
}

// Goes through the shared Default context, so every decoding test in this file runs under the
// binding's generated options (a depth limit of 64, no comments) rather than options of its own.
std::optional<UpdateManifest> Decode(std::string_view text) {
  return Deserialize(text, UpdateManifestSerializationContext::Default().UpdateManifest());
}

// The message of the decoding's error, or "" when it gives a result.
std::string DecodeError(std::string_view text) {
  // The result is dropped because only a throw matters here; a null document, which yields no
  // record, still counts as success and gives "".
  try {
    Decode(text);
  } catch (const JsonException& e) {
    return e.what();
  }
  return "";
}

// Each row must decode without throwing into exactly the listed record, with null and empty kept
// apart member by member.
TEST(UpdateManifestDecodingTest, DocumentsThatGiveARecord) {
  const struct {
    std::string document;
    UpdateManifest record;
  } cases[] = {
      {"{}", Record()},
      {" \t\r\n{ }\r\n\t ", Record()},
      {R"({"version":"1.2.3"})", Record("1.2.3")},
      {R"({"version":"2.0","downloadUrl":"https://h/p.zip","sha256Hash":"AB12",)"
       R"("releaseNotes":"Fixes","minimumVersion":"1.0"})",
       Record("2.0", "https://h/p.zip", "AB12", "Fixes", "1.0")},
      {R"({"minimumVersion":"0.9","releaseNotes":"n"})", Record("", "", "", "n", "0.9")},
      {R"({"version":""})", Record("")},
      {R"({"version":null})", Record(None)},
      {R"({"version":null,"downloadUrl":null,"sha256Hash":null,"releaseNotes":null,)"
       R"("minimumVersion":null})",
       Record(None, None, None, None, None)},
      // Names match exactly and case-sensitively.
      {R"({"Version":"1","VERSION":"2","downloadurl":"u","version ":"3","":"4"})", Record()},
      // Each occurrence is applied, so the last one decides.
      {R"({"version":"a","version":"b"})", Record("b")},
      {R"({"version":"a","version":null})", Record(None)},
      {R"({"version":null,"version":"a"})", Record("a")},
      // Escapes are resolved in names and in values.
      {R"({"download\u0055rl":"u","\u0073ha256Hash":"h"})", Record("", "u", "h")},
      {R"({"version\u0000":"x"})", Record()},
      {R"({"version":"\u00e9\ud83d\ude00\n\t\"\\\/"})", Record("\u00e9\U0001F600\n\t\"\\/")},
      {R"({"version":"a\u0000b"})", Record(std::string("a\0b", 3))},
      {"{\"releaseNotes\":\"F\u00fc\u00dfe \u2014 \u4fee\u6b63\"}",
       Record("", "", "", "F\u00fc\u00dfe \u2014 \u4fee\u6b63")},
      // Unknown members of every kind and depth are read over; a record name
      // inside them is not a member of the record.
      {R"({"version":"1","x":{"a":[1,{"b":[null,true,"s"]}],"version":"inner"},)"
       R"("sha256Hash":"h"})",
       Record("1", "", "h")},
      {R"({"n":1,"f":-1.5e10,"t":true,"F":false,"z":null,"s":"x","a":[],"o":{},)"
       R"("big":123456789012345678901234567890,"tiny":1e-400})",
       Record()},
  };
  // SCOPED_TRACE prints the document, so a failing row can be told from the others in the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    std::optional<UpdateManifest> manifest;
    // ASSERT rather than EXPECT, since a throw or an empty result leaves nothing to compare; an
    // assertion ends the whole test at the first such row.
    ASSERT_NO_THROW(manifest = Decode(c.document));
    ASSERT_TRUE(manifest.has_value());
    ExpectSameRecord(*manifest, c.record);
  }
}

// A top-level null is accepted and yields an empty optional rather than an error, and white space
// around it is allowed as it is around an object.
TEST(UpdateManifestDecodingTest, TheNullDocumentGivesNoRecord) {
  for (const std::string document : {"null", " \r\n null \t"}) {
    SCOPED_TRACE(document);
    // Starting from a filled record proves that Decode replaced it with nullopt rather than
    // leaving the variable untouched.
    std::optional<UpdateManifest> manifest = Record("x");
    ASSERT_NO_THROW(manifest = Decode(document));
    EXPECT_FALSE(manifest.has_value());
  }
}

// Every row must make decoding throw JsonException, whether the fault is the syntax, the top-level
// type, a member's type, trailing content, a NUL byte, a byte-order mark or a number that
// overflows.
TEST(UpdateManifestDecodingTest, DocumentsThatAreRefused) {
  // An empty expected message accepts any message, as long as there is one.
  const struct {
    std::string document;
    std::string message;
  } cases[] = {
      {"",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {" \t\r\n ",
       "[json.exception.parse_error.101] parse error at line 2, column 2: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      // The top-level value must be an object or null.
      {"[]", "parse error at line 1, column 1: type must be object or null, but is array"},
      {"[1] x", "parse error at line 1, column 1: type must be object or null, but is array"},
      {R"("s")", "parse error at line 1, column 3: type must be object or null, but is string"},
      {"12", "parse error at line 1, column 2: type must be object or null, but is number"},
      {"true", "parse error at line 1, column 4: type must be object or null, but is boolean"},
      {"false", "parse error at line 1, column 5: type must be object or null, but is boolean"},
      // A record member must be a string or null, at its first occurrence.
      {R"({"version":1})",
       "parse error at line 1, column 12: member 'version' must be string or null, but is number"},
      {"{\n  \"downloadUrl\": -0.5e3\n}",
       "parse error at line 2, column 23: member 'downloadUrl' must be string or null, but is "
       "number"},
      {R"({"sha256Hash":true})",
       "parse error at line 1, column 18: member 'sha256Hash' must be string or null, but is "
       "boolean"},
      {R"({"releaseNotes":false})", ""},
      {R"({"minimumVersion":{}})",
       "parse error at line 1, column 19: member 'minimumVersion' must be string or null, but "
       "is object"},
      {R"({"version":["1"]})",
       "parse error at line 1, column 12: member 'version' must be string or null, but is array"},
      {R"({"version":"a","version":1})",
       "parse error at line 1, column 26: member 'version' must be string or null, but is number"},
      {R"({"version":1,"version":"a"})", ""},
      {R"({"version":[1,})", ""},
      // Strict syntax.
      {R"({"a":1,})",
       "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while "
       "parsing object key - unexpected '}'; expected string literal"},
      {R"({"a":[1,]})", ""},
      {"/*c*/{}",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - invalid literal; last read: '/'"},
      {"{} // c", ""},
      {"{\"a\" /* c */ : 1}", ""},
      {"{\"a\":1 # c\n}", ""},
      {"{'version':'1'}", ""},
      {"{version:\"1\"}", ""},
      {R"({"a":True})", ""},
      {R"({"a":NaN})", ""},
      {R"({"a":Infinity})", ""},
      {R"({"a":+1})", ""},
      {R"({"a":.5})", ""},
      {R"({"a":0x10})", ""},
      {R"({"a":01})", ""},
      {R"({"a" 1})", ""},
      {R"({"a":1 "b":2})", ""},
      {R"({"version":"1")", ""},
      {R"({"version":"1)", ""},
      {R"({"version":"\x"})", ""},
      {R"({"version":"\ud800"})", ""},
      {"{\"version\":\"a\tb\"}", ""},
      {"{\"version\":\"\xFF\"}", ""},
      {"{\"version\":\"\xC0\xAF\"}", ""},
      {"nul", ""},
      {"{", ""},
      {"}", ""},
      // Exactly one value.
      {"{} x",
       "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while "
       "parsing value - invalid literal; last read: '{} x'; expected end of input"},
      {"{}{}",
       "[json.exception.parse_error.101] parse error at line 1, column 3: syntax error while "
       "parsing value - unexpected '{'; expected end of input"},
      {"{},", ""},
      {"{}]", ""},
      {"null null", ""},
      {"null x", ""},
      // The parser takes a NUL byte for the end of the text; it is no white space.
      {"{}\0"s,
       "parse error at line 1, column 3: syntax error while parsing value - unexpected NUL "
       "byte; expected end of input"},
      {"{} \0{\"version\":1}"s, ""},
      {"{\"version\":\"1\"}\n\0x"s, ""},
      // The HTTP layer removes a byte-order mark; in the document it is no JSON.
      {"\xEF\xBB\xBF{}",
       "parse error at line 1, column 1: syntax error while parsing value - byte-order mark is "
       "not allowed; expected '[', '{', or a literal"},
      {" \xEF\xBB\xBF{}", ""},
      // The parser refuses numbers beyond the range of a double, even where
      // the member would be skipped.
      {R"({"x":1e999})", "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
  };
  // testing::PrintToString escapes control and NUL bytes, so traces of the binary documents stay
  // readable.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.document));
    const std::string message = DecodeError(c.document);
    // DecodeError returns "" only when decoding succeeds, so for a row with no expected message
    // EXPECT_NE fails exactly when the document was accepted.
    if (c.message.empty()) {
      EXPECT_NE(message, "");
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

// n levels below the record: arrays, or objects whose innermost member is null.
std::string Arrays(std::size_t levels) {
  // Arrays(2) gives "[[]]", two levels beneath the value's position.
  return std::string(levels, '[') + std::string(levels, ']');
}
// Objects(2) gives {"a":{"a":null}}; each level adds the five characters {"a": before the null and
// one brace after it.
std::string Objects(std::size_t levels) {
  std::string nested;
  for (std::size_t i = 0; i < levels; ++i) nested += R"({"a":)";
  return nested + "null" + std::string(levels, '}');
}

// The record object is level 1, so a value under "x" may open 63 more levels. The refusal points
// at the character that opens level 65. For Arrays(64) that is the 5-character prefix {"x": plus
// 64 brackets, giving column 69. For Objects(64) it is the 64th brace, at 5 + 5 * 63 + 1.
TEST(UpdateManifestDecodingTest, NestingIsLimitedTo64LevelsCountingTheRecord) {
  const auto tooDeep = [](int column) {
    return "parse error at line 1, column " + std::to_string(column) + ": nesting depth exceeds 64";
  };
  // A top-level array is refused for its type at its first character, before any depth is counted,
  // which is why the last row reports column 1 and no depth error.
  const struct {
    std::string document;
    std::string message;
  } cases[] = {
      {R"({"x":)" + Arrays(63) + R"(,"version":"v"})", ""},
      {R"({"x":)" + Objects(63) + R"(,"version":"v"})", ""},
      {R"({"x":[)" + Objects(62) + R"(],"version":"v"})", ""},
      {R"({"x":)" + Arrays(64) + "}", tooDeep(69)},
      {R"({"x":)" + Objects(64) + "}", tooDeep(5 + 5 * 63 + 1)},
      {R"({"x":[)" + Objects(63) + "]}", tooDeep(6 + 5 * 62 + 1)},
      // Refused at the 65th level without reading further.
      {R"({"x":)" + std::string(100000, '['), tooDeep(69)},
      {std::string(100000, '['),
       "parse error at line 1, column 1: type must be object or null, but is array"},
  };
  for (const auto& c : cases) {
    // Only the first 80 characters are traced, since the deepest documents are 100000 characters
    // long.
    SCOPED_TRACE(c.document.substr(0, 80));
    // Unlike in the refusal table, an empty expectation here means the document must decode,
    // because DecodeError returns "" on success.
    EXPECT_EQ(DecodeError(c.document), c.message);
  }
  // The accepted documents go on to read the member after the deep one.
  for (const auto& c : std::span(cases).first(3)) {
    // Decoding again shows that the reader left the deep value in step and still reached the
    // member after it.
    const auto manifest = Decode(c.document);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->Version, "v");
  }
}

// Checks the description the context hands out: one Default instance, one description object per
// type, Options pointing at the context's own options, and properties listed in the JSON order
// with member pointers that reach the matching fields.
TEST(UpdateManifestSerializationContextTest, TypeInformation) {
  const auto& context = UpdateManifestSerializationContext::Default();
  // Comparing addresses proves that each call returns the same object rather than a copy.
  EXPECT_EQ(&context, &UpdateManifestSerializationContext::Default());

  const auto& info = context.UpdateManifest();
  EXPECT_EQ(&info, &context.UpdateManifest());
  EXPECT_EQ(info.Type, std::type_index(typeid(UpdateManifest)));
  EXPECT_EQ(info.Options, &context.Options());
  EXPECT_EQ(info.OriginatingResolver, &context);
  ASSERT_NE(info.CreateObject, nullptr);
  // CreateObject must give the same record that "{}" decodes to, with empty strings rather than
  // nulls.
  ExpectSameRecord(info.CreateObject(), Record());

  const std::vector<std::string_view> names = {"version", "downloadUrl", "sha256Hash",
                                               "releaseNotes", "minimumVersion"};
  ASSERT_EQ(info.Properties.size(), names.size());
  UpdateManifest probe;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(info.Properties[i].Name, names[i]);
    // Each property's own name is written through its member pointer, and the result is then
    // compared with Record in field order. This shows that property i reaches the i-th field and
    // that no two properties share one.
    probe.*info.Properties[i].Member = std::string(names[i]);
  }
  ExpectSameRecord(
      probe, Record("version", "downloadUrl", "sha256Hash", "releaseNotes", "minimumVersion"));

  EXPECT_EQ(&context.String(), &context.String());
  EXPECT_EQ(context.String().Type, std::type_index(typeid(std::string)));
  EXPECT_TRUE(context.String().Properties.empty());

  // Lookup by type returns the same descriptions as the named accessors, and nullptr for a type
  // the context does not describe.
  EXPECT_EQ(context.GetTypeInfo(typeid(UpdateManifest)), &info);
  EXPECT_EQ(context.GetTypeInfo(typeid(std::string)), &context.String());
  EXPECT_EQ(context.GetTypeInfo(typeid(int)), nullptr);
}

// Eight threads race on the first use of Default, and all of them must see one and the same
// description address.
TEST(UpdateManifestSerializationContextTest, EveryThreadGetsTheSameTypeInformation) {
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back(
        [&slot] { slot = &UpdateManifestSerializationContext::Default().UpdateManifest(); });
  }
  // Each slot is written by only one thread, and join orders those writes before the reads below.
  for (auto& thread : threads) thread.join();
  for (const void* info : seen) EXPECT_EQ(info, seen.front());
}

// Each rule of the binding's own options is held by a test of what it does:
// the decoding tests above (exact names, no comments, no trailing commas, 64
// levels) and the writing test below (camel case, every member, indented).
// What is left is that the reader takes its rules from the description it is
// given, not from constants of its own.
TEST(UpdateManifestSerializationContextTest, TheReaderFollowsTheOptionsOfItsDescription) {
  JsonSerializerOptions options;
  // A limit of 2 allows the record plus one level, so {"version":"v","x":[]} passes. In
  // {"version":"v","x":[[]]} the second bracket is character 21, where the reader refuses the
  // document.
  options.MaxDepth = 2;
  options.AllowComments = true;
  const UpdateManifestSerializationContext context(options);
  // The description must point at this context's own copy of the options, since the reader takes
  // its rules from there.
  EXPECT_EQ(context.UpdateManifest().Options, &context.Options());
  const auto decode = [&](std::string_view text) -> std::string {
    try {
      const std::optional<UpdateManifest> manifest = Deserialize(text, context.UpdateManifest());
      // Folds the three outcomes into one string: the version, "(none)" for a null version, or
      // "(no record)" for a null document.
      return manifest ? manifest->Version.value_or("(none)") : "(no record)";
    } catch (const JsonException& e) {
      return e.what();
    }
  };
  EXPECT_EQ(decode(R"({"version":"v","x":[]})"), "v");
  EXPECT_EQ(decode(R"({"version":"v","x":[[]]})"),
            "parse error at line 1, column 21: nesting depth exceeds 2");
  EXPECT_EQ(decode("/* c */ {\"version\": /* c */ \"v\"} // c"), "v");

  // Neither the shared instance nor the binding's options took these.
  EXPECT_EQ(DecodeError(R"({"version":"v","x":[[]]})"), "");
  EXPECT_NE(DecodeError("/* c */ {}"), "");
  EXPECT_EQ(UpdateManifestSerializationContext::GeneratedSerializerOptions().MaxDepth, 64);
  // The shared instance holds a copy of its own.
  EXPECT_NE(&UpdateManifestSerializationContext::Default().Options(),
            &UpdateManifestSerializationContext::GeneratedSerializerOptions());
}

// The handler writes every member, null ones included, with two-space indentation and no final
// line break; an absent record is written as the bare literal null.
TEST(UpdateManifestSerializationContextTest, WritesTheRecordIndented) {
  const auto write = UpdateManifestSerializationContext::UpdateManifestSerializeHandler;
  EXPECT_EQ(write(std::nullopt), "null");
  EXPECT_EQ(write(Record()),
            "{\n"
            "  \"version\": \"\",\n"
            "  \"downloadUrl\": \"\",\n"
            "  \"sha256Hash\": \"\",\n"
            "  \"releaseNotes\": \"\",\n"
            "  \"minimumVersion\": \"\"\n"
            "}");

  const UpdateManifest manifest =
      Record("1.0", None, "ab", "line\n\"quoted\" \\ \x01 \u00e9", std::string("a\0b", 3));
  const std::string written = write(manifest);
  EXPECT_EQ(written,
            "{\n"
            "  \"version\": \"1.0\",\n"
            "  \"downloadUrl\": null,\n"
            "  \"sha256Hash\": \"ab\",\n"
            "  \"releaseNotes\": \"line\\n\\\"quoted\\\" \\\\ \\u0001 \u00e9\",\n"
            "  \"minimumVersion\": \"a\\u0000b\"\n"
            "}");
  // The written text must decode back to the same record, null member included, so the writer and
  // the reader agree on every escape.
  const auto decoded = Decode(written);
  ASSERT_TRUE(decoded.has_value());
  ExpectSameRecord(*decoded, manifest);

  // The writer throws rather than emit a string it cannot encode, matching the reader, which
  // refuses such bytes in the refusal table.
  EXPECT_THROW(write(Record("\xFF")), JsonException);
}

}  // namespace
}  // namespace Quillmarsh::Updater
