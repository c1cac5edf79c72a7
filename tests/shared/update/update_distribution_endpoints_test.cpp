/*
 * Tests the static helpers of UpdateDistributionEndpoints: recognising the beta channel, building
 * manifest and object URLs, and appending a cache-bust parameter. An absent text and a blank one
 * are treated alike, so a missing base falls back to DefaultPublicBaseUrl and any channel other
 * than beta falls back to stable. The cache-bust value is the current Unix time in seconds, so
 * that test brackets each call between two clock readings.
 */
#include "shared/update/update_distribution_endpoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace Quillmarsh::Shared::Update {
namespace {

using Text = std::optional<std::string>;
using Endpoints = UpdateDistributionEndpoints;

// Copied into a std::string so that expected URLs can be built with +.
const std::string kDefault(Endpoints::DefaultPublicBaseUrl);

TEST(UpdateDistributionEndpointsTest, DefaultBaseUrlIsSchemeAndHostOnly) {
  const std::string rest = kDefault.substr(std::string_view("https://").size());
  ASSERT_TRUE(kDefault.starts_with("https://"));
  EXPECT_FALSE(rest.empty());
  EXPECT_EQ(rest.find_first_of("/?#"), std::string::npos);
}

TEST(UpdateDistributionEndpointsTest, IsBetaChannel) {
  const struct {
    Text channel;
    bool beta;
  } cases[] = {
      {"beta", true},
      {"BETA", true},
      {"bEtA", true},
      {" \t\r\nBeta\n ", true},
      {"\u3000beta\u00A0\u0085", true},
      {std::nullopt, false},
      {"", false},
      {"   ", false},
      {"stable", false},
      {"xbeta", false},
      {"beta2", false},
      {"beta.", false},
      {"b e t a", false},
      {"bet", false},
      {"beta\u200B", false},  // zero-width space is no white space
      {"b\u0435ta", false},   // Cyrillic e
      {std::string("beta\0", 5), false},
  };
  // Beta is matched after Unicode white space is trimmed and with ASCII case ignored, so "
  // \t\r\nBeta\n " matches. A trailing NUL, a zero-width space or a Cyrillic look-alike letter
  // does not.
  for (const auto& c : cases) {
    EXPECT_EQ(Endpoints::IsBetaChannel(c.channel), c.beta) << c.channel.value_or("<none>");
  }
}

TEST(UpdateDistributionEndpointsTest, BuildManifestUrl) {
  const struct {
    Text base;
    Text channel;
    std::string url;
  } cases[] = {
      {std::nullopt, std::nullopt, kDefault + "/manifests/stable.json"},
      {"https://h", std::nullopt, "https://h/manifests/stable.json"},
      {"https://h", "", "https://h/manifests/stable.json"},
      {"https://h", "stable", "https://h/manifests/stable.json"},
      {"https://h", "nightly", "https://h/manifests/stable.json"},
      {"https://h/", " BETA\t", "https://h/manifests/beta.json"},
      {"  ", "beta", kDefault + "/manifests/beta.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Endpoints::BuildManifestUrl(c.base, c.channel), c.url)
        << c.base.value_or("<none>") << " | " << c.channel.value_or("<none>");
  }
  EXPECT_EQ(Endpoints::BuildManifestUrl(kDefault, std::string(Endpoints::StableChannel)),
            kDefault + "/manifests/stable.json");
}

TEST(UpdateDistributionEndpointsTest, BuildObjectUrl) {
  const struct {
    Text base;
    Text key;
    std::string url;
  } cases[] = {
      {std::nullopt, "k", kDefault + "/k"},
      {"", "k", kDefault + "/k"},
      {" \t\n\u3000", "k", kDefault + "/k"},
      {"https://h", "k", "https://h/k"},
      {"  https://h///\t", "k", "https://h/k"},
      {"https://h", "///k", "https://h/k"},
      {"///", "k", "/k"},
      {"https://h/ ", "k", "https://h/k"},
      {"https://h/ /", "k", "https://h/ /k"},
      {"https://h", std::nullopt, "https://h/"},
      {"https://h", "", "https://h/"},
      {"https://h", "/", "https://h/"},
      {"https://h", " /k/ ", "https://h/ /k/ "},
      {"https://h/base", "a/b/", "https://h/base/a/b/"},
      {"https://h?q=1#f", "k", "https://h?q=1#f/k"},
      {"https://h", "a b?c=%2", "https://h/a b?c=%2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Endpoints::BuildObjectUrl(c.base, c.key), c.url)
        << c.base.value_or("<none>") << " | " << c.key.value_or("<none>");
  }
}

TEST(UpdateDistributionEndpointsTest, AppendCacheBustLeavesBlankUrlsAlone) {
  const Text cases[] = {std::nullopt, "", "   ", "\t\r\n", "\u3000\u0085"};
  for (const auto& url : cases) {
    // A blank or absent URL comes back unchanged, and an absent one stays absent.
    EXPECT_EQ(Endpoints::AppendCacheBust(url), url) << url.value_or("<none>");
  }
}

// The current time in whole seconds since the Unix epoch, read from system_clock.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(UpdateDistributionEndpointsTest, AppendCacheBustAppendsUnixSeconds) {
  const struct {
    std::string url;
    std::string prefix;
  } cases[] = {
      {"https://h/m.json", "https://h/m.json?t="},
      {"https://h/m.json?a=1", "https://h/m.json?a=1&t="},
      {"https://h/m.json#x?y", "https://h/m.json#x?y&t="},
      {"https://h/m.json?", "https://h/m.json?&t="},
      {"https://h/m.json&", "https://h/m.json&?t="},
      {"https://h/m.json?t=5", "https://h/m.json?t=5&t="},
      {" padded ", " padded ?t="},
  };
  // The separator is "&" when the URL contains a '?' anywhere, even after a '#', and "?"
  // otherwise. An existing t parameter is kept, and the new one is appended after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::int64_t before = NowSeconds();
    const Text first = Endpoints::AppendCacheBust(c.url);
    const Text second = Endpoints::AppendCacheBust(c.url);
    const std::int64_t after = NowSeconds();

    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->starts_with(c.prefix)) << *first;
    const std::string digits = first->substr(c.prefix.size());
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    // Ruling out a leading zero means the value is written as a plain decimal number with no
    // padding.
    EXPECT_NE(digits[0], '0');
    const std::int64_t seconds = std::stoll(digits);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // The two calls can only be expected to match when no second boundary fell between the two
    // clock readings.
    if (before == after) {
      EXPECT_EQ(first, second);
    }
  }
}

}  // namespace
}  // namespace Quillmarsh::Shared::Update
