// The keyed hash of the collision index, against published vectors (key 00 01 ... 0F, message
// 00 01 ... of each length) and against itself fed in pieces.
#include <inic/ini/sip_hash.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace {

// The sixteen key bytes as two little-endian words: bytes 00 to 07 make this one, with 00 lowest,
// and 08 to 0F make the next.
constexpr std::uint64_t kK0 = 0x0706050403020100u;
constexpr std::uint64_t kK1 = 0x0F0E0D0C0B0A0908u;

// The length may be at most 64, the size of the array. Bytes from there on stay unset, which is
// harmless as the hasher is given the length.
std::uint64_t Sip24(std::size_t length) {
  unsigned char message[64];
  for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<unsigned char>(i);
  inic::SipHasher<2, 4> hasher(kK0, kK1);
  hasher.Update(message, length);
  return hasher.Finalize();
}

// An empty message, and 15 bytes: one whole 8-byte word with seven bytes left over, the most a
// last word can hold beside the length byte.
TEST(SipHash, MatchesThePublishedVectors) {
  EXPECT_EQ(Sip24(0), 0x726FDB47DD0E0E31u);
  EXPECT_EQ(Sip24(15), 0xA129CA6149BE45E5u);
}

// SipHash-1-3 of the messages of 0 to 63 bytes, as the Rust standard library's tests of its
// SipHasher13 give them (library/core/tests/hash/sip.rs, test_siphash_1_3, rust-lang/rust),
// read as little-endian words.
constexpr std::uint64_t kSip13[64] = {
    0xABAC0158050FC4DC, 0xC9F49BF37D57CA93, 0x82CB9B024DC7D44D, 0x8BF80AB8E7DDF7FB,
    0xCF75576088D38328, 0xDEF9D52F49533B67, 0xC50D2B50C59F22A7, 0xD3927D989BB11140,
    0x369095118D299A8E, 0x25A48EB36C063DE4, 0x79DE85EE92FF097F, 0x70C118C1F94DC352,
    0x78A384B157B4D9A2, 0x306F760C1229FFA7, 0x605AA111C0F95D34, 0xD320D86D2A519956,
    0xCC4FDD1A7D908B66, 0x9CF2689063DBD80C, 0x8FFC389CB473E63E, 0xF21F9DE58D297D1C,
    0xC0DC2F46A6CCE040, 0xB992ABFE2B45F844, 0x7FFE7B9BA320872E, 0x525A0E7FDAE6C123,
    0xF464AEB267349C8C, 0x45CD5928705B0979, 0x3A3E35E3CA9913A5, 0xA91DC74E4ADE3B35,
    0xFB0BED02EF6CD00D, 0x88D93CB44AB1E1F4, 0x540F11D643C5E663, 0x2370DD1F8C21D1BC,
    0x81157B6C16A7B60D, 0x4D54B9E57A8FF9BF, 0x759F12781F2A753E, 0xCEA1A3BEBF186B91,
    0x2CF508D3ADA26206, 0xB6101C2DA3C33057, 0xB3F47496AE3A36A1, 0x626B57547B108392,
    0xC1D2363299E41531, 0x667CC1923F1AD944, 0x65704FFEC8138825, 0x24F280D1C28949A6,
    0xC2CA1CEDFAF8876B, 0xC2164BFC9F042196, 0xA16E9C9368B1D623, 0x49FB169C8B5114FD,
    0x9F3143F8DF074C46, 0xC6FDAF2412CC86B3, 0x7EAF49D10A52098F, 0x1CF313559D292F9A,
    0xC44A30DDA2F41F12, 0x36FAE98943A71ED0, 0x318FB34C73F0BCE6, 0xA27ABF3670A7E980,
    0xB4BCC0DB243C6D75, 0x23F8D852FDB71513, 0x8F035F4DA67D8A08, 0xD89CD0E5B7E8F148,
    0xF6F4E6BCF7A644EE, 0xAEC59AD80F1837F2, 0xC3B2F6154B6694E0, 0x9D199062B7BBB3A8,
};

// The index into the table is the message length, so the order of its entries must not change.
// Lengths 0 to 63 meet each remainder modulo 8 eight times.
TEST(SipHash, OneThreeMatchesThePublishedVectors) {
  unsigned char message[64];
  for (std::size_t i = 0; i < sizeof message; ++i) message[i] = static_cast<unsigned char>(i);
  for (std::size_t length = 0; length < std::size(kSip13); ++length) {
    inic::SipHasher<1, 3> whole(kK0, kK1);
    whole.Update(message, length);
    EXPECT_EQ(whole.Finalize(), kSip13[length]) << length << " bytes";
    // Through the buffer of a partial word, as keys fed in pieces go.
    inic::SipHasher<1, 3> bytes(kK0, kK1);
    // For length 0 this loop makes no call, while the other hasher had an Update of zero bytes;
    // both must give the first entry.
    for (std::size_t i = 0; i < length; ++i) bytes.Update(message + i, 1);
    EXPECT_EQ(bytes.Finalize(), kSip13[length]) << length << " bytes, one at a time";
  }
}

// Needs no table: the value of the uncut message is the reference. Factor 7 makes the bytes differ
// from the vectors' message; 7 * 39 = 273 wraps to 17.
TEST(SipHash, GivesTheSameValueHoweverTheMessageIsCut) {
  unsigned char message[40];
  for (std::size_t i = 0; i < sizeof message; ++i) message[i] = static_cast<unsigned char>(7 * i);
  inic::SipHasher<1, 3> whole(kK0, kK1);
  whole.Update(message, sizeof message);
  const std::uint64_t expected = whole.Finalize();
  // Cuts at 0 and 40 make one piece empty. A cut at 3 leaves 37 bytes: five complete the started
  // word, then four whole words follow.
  for (std::size_t cut = 0; cut <= sizeof message; ++cut) {
    inic::SipHasher<1, 3> pieces(kK0, kK1);
    pieces.Update(message, cut);
    pieces.Update(message + cut, sizeof message - cut);
    EXPECT_EQ(pieces.Finalize(), expected) << cut;
  }
  for (std::size_t length = 0; length <= sizeof message; ++length) {
    inic::SipHasher<1, 3> once(kK0, kK1);
    once.Update(message, length);
    inic::SipHasher<1, 3> bytes(kK0, kK1);
    for (std::size_t i = 0; i < length; ++i) bytes.Update(message + i, 1);
    EXPECT_EQ(once.Finalize(), bytes.Finalize()) << length;
  }
  // Swapping the key's halves must change the value, which would fail if the key were ignored or
  // its words were mixed in alike.
  inic::SipHasher<1, 3> otherKey(kK1, kK0);
  otherKey.Update(message, sizeof message);
  EXPECT_NE(otherKey.Finalize(), expected);
}

}  // namespace
