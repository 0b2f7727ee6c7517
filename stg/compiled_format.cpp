#include <inic/stg/compiled_format.h>

#include <cstdint>
#include <string>

namespace kel::stg {
namespace {

// Takes every record and keeps the error.
struct damage_finder {
  format_error error;
  bool found = false;
  bool on_sections(std::uint32_t) { return true; }
  bool on_section(std::uint32_t, std::size_t, std::uint32_t, utf16_bytes, utf16_bytes,
                  std::uint32_t) {
    return true;
  }
  bool on_key(std::uint32_t, std::uint32_t, std::size_t, std::uint32_t, utf16_bytes, utf16_bytes) {
    return true;
  }
  void on_error(const format_error& e) {
    error = e;
    found = true;
  }
};

}  // namespace

std::u16string utf16_bytes::to_string() const {
  std::u16string text(units, u'\0');
  if (units != 0) std::memcpy(text.data(), bytes, size_bytes());
  return text;
}

std::uint32_t hash_of(utf16_bytes key) {
  if (reinterpret_cast<std::uintptr_t>(key.bytes) % alignof(char16_t) == 0) {
    return HashWide(key.aligned_view());
  }
  return HashWide(std::u16string_view(key.to_string()));
}

std::string format_error::field_text() const {
  const std::string in_section = "section " + std::to_string(std::uint64_t{section} + 1);
  std::string in_key = "key " + std::to_string(std::uint64_t{key} + 1) + " of " + in_section;
  switch (field) {
    case field_id::section_count:
      return "the section count";
    case field_id::section_hash:
      return "the hash of " + in_section;
    case field_id::section_key_length:
      return "the length of the key of " + in_section;
    case field_id::section_key:
      return "the key of " + in_section;
    case field_id::section_name_length:
      return "the length of the name of " + in_section;
    case field_id::section_name:
      return "the name of " + in_section;
    case field_id::key_count:
      return "the key count of " + in_section;
    case field_id::key_hash:
      return "the hash of " + in_key;
    case field_id::key_length:
      return "the length of " + in_key;
    case field_id::key:
      return in_key;
    case field_id::value_length:
      return "the length of the value of " + in_key;
    case field_id::value:
      return "the value of " + in_key;
  }
  return {};
}

std::string format_error::message() const {
  if (too_long) {
    return "string of more than " + std::to_string(max_string_units) + " units at byte " +
           std::to_string(offset) + ", in " + field_text();
  }
  return "file ends too soon at byte " + std::to_string(offset) + ", in " + field_text();
}

namespace compiled_detail {

format_error find_damage(const std::uint8_t* bytes, std::size_t size) {
  damage_finder finder;
  walk<false>(bytes, size, finder, nullptr);
  // A count that its records cannot fit always leaves a field cut; the fallback only keeps the
  // report whole should that ever not hold.
  return finder.found ? finder.error
                      : format_error{size, format_error::field_id::section_count, 0, 0, false};
}

}  // namespace compiled_detail
}  // namespace kel::stg
