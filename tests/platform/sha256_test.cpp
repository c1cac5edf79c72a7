/*
 * Checks Sha256 against four known digests, hashing each input once in a single Update and once in
 * growing pieces followed by an empty Update, so buffering across calls must give the same digest.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using Quillmarsh::Platform::Sha256;

// Two lowercase hex digits per byte, 64 characters for a 32-byte digest; the 3-byte buffer leaves
// room for snprintf's terminating zero.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

struct Vector {
  std::string input;
  const char* digest;
};

TEST(Sha256Test, KnownVectorsWholeAndInPieces) {
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.input.substr(0, 20));
    Sha256 whole;
    whole.Update(Bytes(v.input));
    EXPECT_EQ(Hex(whole.Final()), v.digest);

    // Uneven pieces cross the 64-byte block boundaries at odd places.
    Sha256 pieces;
    std::string_view rest = v.input;
    // Piece sizes run 1, 4, 13, 40, 121, 364, ..., so pieces end at offsets 1, 5, 18, 58, 179,
    // 543, landing at different places inside 64-byte blocks.
    for (std::size_t size = 1; !rest.empty(); size = size * 3 + 1) {
      const std::string_view piece = rest.substr(0, size);
      pieces.Update(Bytes(piece));
      rest.remove_prefix(piece.size());
    }
    // An empty final Update must leave the state unchanged.
    pieces.Update({});
    EXPECT_EQ(Hex(pieces.Final()), v.digest);
  }
}

}  // namespace
