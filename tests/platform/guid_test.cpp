#include "platform/guid.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(GuidTest, RandomVersionFourInLowerCaseHyphenatedForm) {
  const std::string first = Quillmarsh::Platform::NewGuid();
  const std::string second = Quillmarsh::Platform::NewGuid();
  // std::regex, since GoogleTest's own regular expressions are reduced on Windows.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const std::string& guid : {first, second}) {
    EXPECT_TRUE(std::regex_match(guid, form)) << guid;
  }
  EXPECT_NE(first, second);
}

}  // namespace
