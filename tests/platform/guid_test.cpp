#include "platform/guid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(GuidTest, RandomVersionFourInLowerCaseHyphenatedForm) {
  const std::string first = Quillmarsh::Platform::NewGuid();
  const std::string second = Quillmarsh::Platform::NewGuid();
  for (const std::string& guid : {first, second}) {
    EXPECT_THAT(guid, testing::MatchesRegex(
                          "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  }
  EXPECT_NE(first, second);
}

}  // namespace
