#include "platform/request_url.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Quillmarsh::Platform {
namespace {

TEST(NormalizeRequestUrlTest, EscapesWhatAUrlMayNotHold) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    std::string sent;
  };
  const Case cases[] = {
      // Well-formed URLs stay as they are, reserved characters and escapes too.
      {"https://cdn.example/a/b.zip?t=1&x=%2F#frag", "https://cdn.example/a/b.zip?t=1&x=%2F#frag"},
      {"http://u:p@[::1]:8080/~a-b_c.d!$'()*+,;=:@", "http://u:p@[::1]:8080/~a-b_c.d!$'()*+,;=:@"},
      {"", ""},
      // Blanks at either end are dropped, inner ones escaped.
      {"  \thttp://h/a b.zip \r\n", "http://h/a%20b.zip"},
      {" \t ", ""},
      {"http://h/a.zip  ?t=5", "http://h/a.zip%20%20?t=5"},
      // Non-ASCII characters as the escapes of their UTF-8 bytes, in capitals.
      {"http://h/caf\xC3\xA9/\xE6\x9B\xB4\xE6\x96\xB0.zip",
       "http://h/caf%C3%A9/%E6%9B%B4%E6%96%B0.zip"},
      {"http://h/p?q=\xC3\xBC#\xC3\xBC", "http://h/p?q=%C3%BC#%C3%BC"},
      {"http://h/bad\xFF", "http://h/bad%FF"},
      // Controls and the other characters no URL holds.
      {"http://h/a\x01\x7F"s + "b", "http://h/a%01%7Fb"},
      {"http://h/a\0b"s, "http://h/a%00b"},
      {"http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      // A "%" that begins no escape is escaped itself; escapes are kept in
      // either case of their digits.
      {"http://h/100%.zip", "http://h/100%25.zip"},
      {"http://h/%4", "http://h/%254"},
      {"http://h/%zz%e9%C3%A9", "http://h/%25zz%e9%C3%A9"},
      // The host is left to the client (an IDNA name, not escapes).
      {"http://b\xC3\xBC"
       "cher.example/\xC3\xBC",
       "http://b\xC3\xBC"
       "cher.example/%C3%BC"},
      {"HTTPS://h:1", "HTTPS://h:1"},
      // References relative to a redirect's URL.
      {"/x y/\xC3\xA9", "/x%20y/%C3%A9"},
      {"../a b?c d", "../a%20b?c%20d"},
      {"//other.example/a b", "//other.example/a%20b"},
      {"a b", "a%20b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    EXPECT_EQ(NormalizeRequestUrl(c.url), c.sent);
  }
}

}  // namespace
}  // namespace Quillmarsh::Platform
