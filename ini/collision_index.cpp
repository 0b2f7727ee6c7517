// The index that a map switches on when its chains grow long, and the keyed hash it runs on:
// SipHash-1-3, a pseudo-random function of a secret key, so that input cannot be chosen to
// collide under it the way it can under FNV-1.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <random>
#include <stdexcept>

#include <inic/ini/ordered_hash_map.h>
#include <inic/ini/sip_hash.h>

namespace {

struct SecretKey {
  std::uint64_t words[2];
};

SecretKey DrawSecretKey() noexcept {
  SecretKey key{};
  try {
    std::random_device device;
    for (auto& word : key.words) word = (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No source of randomness at all: what differs from run to run is still better than a
    // constant that anyone can read here.
    key.words[0] =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.words[1] = reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

// Drawn at the first use, once per process; the initialisation of a local static is safe
// against threads.
const SecretKey& TheSecretKey() noexcept {
  static const SecretKey key = DrawSecretKey();
  return key;
}

}  // namespace

namespace inic::detail {

std::uint32_t SecretKeyHash(std::u16string_view key, std::uint32_t hash) noexcept {
  const SecretKey& secret = TheSecretKey();
  SipHasher<1, 3> state(secret.words[0], secret.words[1]);
  // The stored hash and the key's length come first, in a word of their own, so that no two
  // pairs of key and hash hash the same bytes.
  const std::uint64_t head = hash | (std::uint64_t{static_cast<std::uint32_t>(key.size())} << 32);
  state.Update(&head, sizeof head);
  state.Update(key.data(), key.size() * sizeof(char16_t));
  const std::uint64_t h = state.Finalize();
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t SecretKeyHash(std::string_view ascii, std::uint32_t hash) noexcept {
  const SecretKey& secret = TheSecretKey();
  SipHasher<1, 3> state(secret.words[0], secret.words[1]);
  const std::uint64_t head = hash | (std::uint64_t{static_cast<std::uint32_t>(ascii.size())} << 32);
  state.Update(&head, sizeof head);
  // Widened a piece at a time into the units the other form reads.
  char16_t units[64];
  for (std::size_t at = 0; at < ascii.size();) {
    const std::size_t take = std::min(ascii.size() - at, std::size(units));
    for (std::size_t i = 0; i < take; ++i) units[i] = static_cast<unsigned char>(ascii[at + i]);
    state.Update(units, take * sizeof(char16_t));
    at += take;
  }
  const std::uint64_t h = state.Finalize();
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// At most half the slots in use, so that a probe ends after about two slots.
CollisionIndex::CollisionIndex(std::uint32_t count) {
  std::uint64_t size = 16;
  while (size < 2 * (std::uint64_t{count} + 1)) size *= 2;
  if (size > std::uint64_t{CollisionIndex::kNoSlot}) throw std::length_error("collision index");
  slots_.resize(static_cast<std::size_t>(size));
  mask_ = static_cast<std::uint32_t>(size - 1);
}

void CollisionIndex::Reserve() {
  if (2 * (std::uint64_t{used_} + 1) <= slots_.size()) return;
  CollisionIndex larger(used_ + 1);
  for (const Slot& slot : slots_) {
    if (slot.index != -1) larger.Add(slot.tag, slot.index);
  }
  *this = std::move(larger);
}

void CollisionIndex::Add(std::uint32_t tag, std::int32_t index) noexcept {
  std::uint32_t s = tag & mask_;
  while (slots_[s].index != -1) s = (s + 1) & mask_;
  slots_[s] = Slot{index, tag};
  ++used_;
}

// Backward-shift deletion: each later slot of the same run that may live in the hole, because
// its home lies at or before the hole, moves back into it, and its own place becomes the hole.
void CollisionIndex::Remove(std::uint32_t hole) noexcept {
  for (std::uint32_t s = (hole + 1) & mask_; slots_[s].index != -1; s = (s + 1) & mask_) {
    const std::uint32_t home = slots_[s].tag & mask_;
    if (((s - home) & mask_) >= ((s - hole) & mask_)) {
      slots_[hole] = slots_[s];
      hole = s;
    }
  }
  slots_[hole] = Slot{};
  --used_;
}

void CollisionIndex::Shift(std::int32_t position) noexcept {
  for (Slot& slot : slots_) {
    if (slot.index > position) --slot.index;
  }
}

}  // namespace inic::detail
