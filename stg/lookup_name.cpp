#include <inic/stg/lookup_name.h>

#include <algorithm>

namespace kel::stg {
namespace {

constexpr std::uint32_t kFnvBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 16777619u;

}  // namespace

// The name from its ASCII prefix of `ascii` bytes on, whose hash is `hash`: the prefix decodes
// to the same units, so the hash goes on over the rest of the decoded units.
lookup_name utf8_names::Finish(std::string_view bytes, std::size_t ascii, std::uint32_t hash,
                               int which) {
  if (ascii == bytes.size()) return {bytes.data(), bytes.size(), hash, true};
  std::construct_at(&room_[which].name, bytes);
  decoded_[which] = true;
  const std::u16string_view units = room_[which].name.text();
  for (const char16_t unit : units.substr(ascii)) {
    hash = (hash * kFnvPrime) ^ static_cast<std::uint32_t>(unit);
  }
  return {units.data(), units.size(), hash, false};
}

utf8_names::~utf8_names() {
  for (int which = 0; which < 2; ++which) {
    if (decoded_[which]) std::destroy_at(&room_[which].name);
  }
}

utf8_names::utf8_names(std::string_view section, std::string_view key) {
  const auto* a = reinterpret_cast<const unsigned char*>(section.data());
  const auto* b = reinterpret_cast<const unsigned char*>(key.data());
  std::uint32_t ha = kFnvBasis;
  std::uint32_t hb = kFnvBasis;
  // Both names in one loop: FNV-1 is a chain of dependent multiplies, and two chains overlap.
  const std::size_t both = std::min(section.size(), key.size());
  std::size_t i = 0;
  for (; i < both && ((a[i] | b[i]) & 0x80) == 0; ++i) {
    ha = (ha * kFnvPrime) ^ a[i];
    hb = (hb * kFnvPrime) ^ b[i];
  }
  std::size_t ia = i;
  for (; ia < section.size() && a[ia] < 0x80; ++ia) ha = (ha * kFnvPrime) ^ a[ia];
  std::size_t ib = i;
  for (; ib < key.size() && b[ib] < 0x80; ++ib) hb = (hb * kFnvPrime) ^ b[ib];
  section_ = Finish(section, ia, ha, 0);
  key_ = Finish(key, ib, hb, 1);
}

}  // namespace kel::stg
