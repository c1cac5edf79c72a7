#include "updater/steps/background_sha256.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/sha256.h"

namespace Quillmarsh::Updater {
namespace {

// Sizes around the ring's, fed in pieces that do not divide it, come out as
// one digest of the whole.
TEST(BackgroundSha256, MatchesTheDigestOfTheWholeWhateverThePieces) {
  constexpr std::size_t kRing = BackgroundSha256::kRingSize;
  struct Case {
    std::size_t size;
    std::size_t piece;
  };
  const Case cases[] = {
      {0, 1},         {1, 1},         {8192, 8192},           {kRing - 1, 8192},
      {kRing, kRing}, {kRing + 1, 7}, {3 * kRing + 17, 8192}, {5 * kRing, 3 * kRing}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + std::to_string(c.piece));
    std::vector<std::byte> bytes(c.size);
    for (std::byte& b : bytes) b = static_cast<std::byte>(random());
    Platform::Sha256 whole;
    whole.Update(bytes);

    BackgroundSha256 background;
    for (std::size_t at = 0; at < bytes.size(); at += c.piece) {
      background.Update(std::span(bytes).subspan(at, std::min(c.piece, bytes.size() - at)));
    }
    EXPECT_EQ(background.Final(), whole.Final());
  }
}

// Abandoned half-way, as after a failed download: the thread ends.
TEST(BackgroundSha256, CanBeDroppedBeforeItsEnd) {
  std::vector<std::byte> bytes(3 * BackgroundSha256::kRingSize);
  BackgroundSha256 background;
  background.Update(bytes);
}

}  // namespace
}  // namespace Quillmarsh::Updater
