/*
 * Checks ResolveUrlReference against a single base URL with the standard normal and abnormal
 * resolution examples and the usual forms of a redirect's Location, then checks that UrlScheme
 * returns a lower-cased scheme or nothing.
 */
#include "platform/url_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quillmarsh::Platform {
namespace {

TEST(UrlReferenceTest, ResolvesAgainstTheBase) {
  struct Case {
    std::string reference;
    std::string target;
  };
  // RFC 3986 5.4's normal and abnormal examples, then a redirect's usual forms.
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<Case> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
      {"https://cdn.example/pkg.zip?sig=1", "https://cdn.example/pkg.zip?sig=1"},
      {"//mirror:8080/x", "http://mirror:8080/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(ResolveUrlReference(base, c.reference), c.target);
  }
  // A base with no path gets a "/" between the authority and the merged segment.
  EXPECT_EQ(ResolveUrlReference("http://host:81", "x"), "http://host:81/x");
  // A query-only reference keeps the base's empty path and replaces only its query.
  EXPECT_EQ(ResolveUrlReference("http://host:81?q", "?r"), "http://host:81?r");
}

TEST(UrlReferenceTest, SchemeIsLowerCasedOrEmpty) {
  struct Case {
    std::string url;
    std::string scheme;
  };
  const std::vector<Case> cases = {
      {"HTTPS://h/", "https"},
      {"http://h/", "http"},
      {"file:///etc/passwd", "file"},
      {"svn+ssh://h", "svn+ssh"},
      {"manifests/a.json", ""},
      {"", ""},
      {"   ", ""},
      {"1http://h", ""},
      {"/a:b", ""},
      {"http", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlScheme(c.url), c.scheme);
  }
}

}  // namespace
}  // namespace Quillmarsh::Platform
