// SipHash, the keyed pseudo-random function of Aumasson and Bernstein: without the key, inputs
// cannot be chosen to collide. C compression and D finalisation rounds per message word; the
// collision index runs SipHash-1-3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace inic {

template <int C, int D>
class SipHasher {
 public:
  SipHasher(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575u),
        v1_(k1 ^ 0x646f72616e646f6du),
        v2_(k0 ^ 0x6c7967656e657261u),
        v3_(k1 ^ 0x7465646279746573u) {}

  void Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    while (size > 0) {
      // Whole words straight from the message: short keys are hashed far more often than fed
      // in pieces.
      if (pending_ == 0) {
        for (; size >= 8; bytes += 8, size -= 8) Absorb(Word(bytes, 8));
        if (size == 0) break;
      }
      const std::size_t take = size < 8 - pending_ ? size : 8 - pending_;
      std::memcpy(buffer_ + pending_, bytes, take);
      pending_ += take;
      bytes += take;
      size -= take;
      if (pending_ == 8) {
        Absorb(Word(buffer_, 8));
        pending_ = 0;
      }
    }
  }

  std::uint64_t Finalize() {
    Absorb(Word(buffer_, pending_) | (std::uint64_t{length_ & 0xFF} << 56));
    v2_ ^= 0xFF;
    for (int i = 0; i < D; ++i) Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

  // The first size bytes, little-endian on any host.
  static std::uint64_t Word(const unsigned char* bytes, std::size_t size) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
  }

  void Round() {
    v0_ += v1_;
    v1_ = Rotl(v1_, 13) ^ v0_;
    v0_ = Rotl(v0_, 32);
    v2_ += v3_;
    v3_ = Rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = Rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = Rotl(v1_, 17) ^ v2_;
    v2_ = Rotl(v2_, 32);
  }

  void Absorb(std::uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < C; ++i) Round();
    v0_ ^= word;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  unsigned char buffer_[8] = {};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace inic
