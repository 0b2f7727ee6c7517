// The keyed hash of the collision index, against the published SipHash-2-4 vectors (key
// 00 01 ... 0F, message 00 01 ... of each length) and against itself fed in pieces.
#include "ini/sip_hash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The key's first eight bytes, 00 to 07, as one little-endian word: byte 00 is the lowest, so the
// constant reads backwards.
constexpr std::uint64_t kK0 = 0x0706050403020100u;
constexpr std::uint64_t kK1 = 0x0F0E0D0C0B0A0908u;

// The length may be at most 64, the size of message. Each byte equals its index, so length 15
// hashes 00 to 0E.
std::uint64_t Sip24(std::size_t length) {
  unsigned char message[64];
  for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<unsigned char>(i);
  SipHasher<2, 4> hasher(kK0, kK1);
  hasher.Update(message, length);
  return hasher.Finalize();
}

TEST(SipHash, MatchesThePublishedVectors) {
  EXPECT_EQ(Sip24(0), 0x726FDB47DD0E0E31u);
  // One whole eight-byte block and a tail of seven, where length 0 has neither.
  EXPECT_EQ(Sip24(15), 0xA129CA6149BE45E5u);
}

TEST(SipHash, GivesTheSameValueHoweverTheMessageIsCut) {
  unsigned char message[40];
  for (std::size_t i = 0; i < sizeof message; ++i) message[i] = static_cast<unsigned char>(7 * i);
  SipHasher<1, 3> whole(kK0, kK1);
  whole.Update(message, sizeof message);
  const std::uint64_t expected = whole.Finalize();
  // Cuts 0 and 40 make one of the two updates empty; a cut of 3 leaves a partial block that the
  // second update must complete.
  for (std::size_t cut = 0; cut <= sizeof message; ++cut) {
    SipHasher<1, 3> pieces(kK0, kK1);
    pieces.Update(message, cut);
    pieces.Update(message + cut, sizeof message - cut);
    EXPECT_EQ(pieces.Finalize(), expected) << cut;
  }
  for (std::size_t length = 0; length <= sizeof message; ++length) {
    SipHasher<1, 3> once(kK0, kK1);
    once.Update(message, length);
    SipHasher<1, 3> bytes(kK0, kK1);
    for (std::size_t i = 0; i < length; ++i) bytes.Update(message + i, 1);
    EXPECT_EQ(once.Finalize(), bytes.Finalize()) << length;
  }
  SipHasher<1, 3> otherKey(kK1, kK0);
  otherKey.Update(message, sizeof message);
  EXPECT_NE(otherKey.Finalize(), expected);
}

}  // namespace
