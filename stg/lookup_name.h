// A name as the view's lookups take it, hashed once: every compiled file stores the same hash of
// the same name, so one hash serves all the members of a catalog. A UTF-8 name of ASCII bytes is
// hashed and compared as it stands, since each byte is the UTF-16 unit it decodes to; any other
// is decoded first, as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include <inic/ini/ordered_hash_map.h>
#include <inic/platform/utf8.h>

namespace kel::stg {

struct lookup_name {
  // UTF-16 units, or ASCII bytes standing for units of the same values.
  const void* data = nullptr;
  std::size_t size = 0;
  std::uint32_t hash = 0;  // HashWide of the units
  bool ascii = false;

  static lookup_name units(std::u16string_view text) {
    return {text.data(), text.size(), HashWide(text), false};
  }

  std::u16string_view wide() const { return {static_cast<const char16_t*>(data), size}; }
  std::string_view bytes() const { return {static_cast<const char*>(data), size}; }

  bool matches(std::u16string_view stored) const {
    if (stored.size() != size) return false;
    if (!ascii) return size == 0 || std::memcmp(stored.data(), data, size * 2) == 0;
    // No early exit, so that the loop vectorises; names are short.
    const auto* in = static_cast<const unsigned char*>(data);
    unsigned differ = 0;
    for (std::size_t i = 0; i < size; ++i) differ |= static_cast<unsigned>(stored[i]) ^ in[i];
    return differ == 0;
  }
};

// A section and a key given as UTF-8, ready for lookup: ill-formed bytes become U+FFFD as the
// platform's codec decodes them, and a decoded name of more than 256 bytes costs one allocation.
class utf8_names {
 public:
  utf8_names(std::string_view section, std::string_view key);
  ~utf8_names();
  utf8_names(const utf8_names&) = delete;
  utf8_names& operator=(const utf8_names&) = delete;

  const lookup_name& section() const { return section_; }
  const lookup_name& key() const { return key_; }

 private:
  // Room for a decoded name, made only for one that needs it: an ASCII name's lookup would
  // otherwise spend longer clearing it than hashing.
  union decoded_room {
    decoded_room() {}
    ~decoded_room() {}
    inic::platform::utf8::DecodedName name;
  };

  lookup_name Finish(std::string_view bytes, std::size_t ascii, std::uint32_t hash, int which);

  lookup_name section_;
  lookup_name key_;
  bool decoded_[2] = {false, false};
  decoded_room room_[2];
};

}  // namespace kel::stg
