/*
 * Pins down where a damaged compiled file breaks off and puts it into words, and copies and hashes
 * strings that lie in the file at any alignment. When a bounded walk meets a count too large for
 * the bytes left, FindDamage walks the same bytes again from the start, and the error it returns
 * goes to the first walk's visitor. Message then words that error, taking the field's name from
 * FieldText.
 */
#include "stg/compiled_format.h"

#include <cstdint>
#include <string>

namespace kel::stg {
namespace {

// Takes every record and keeps the error.
struct DamageFinder {
  FormatError error;
  bool found = false;
  // Nothing is sized from the count, so even an impossible one can be accepted.
  bool OnSections(std::uint32_t) { return true; }
  bool OnSection(std::uint32_t, std::size_t, std::uint32_t, Utf16Bytes, Utf16Bytes, std::uint32_t) {
    return true;
  }
  bool OnKey(std::uint32_t, std::uint32_t, std::size_t, std::uint32_t, Utf16Bytes, Utf16Bytes) {
    return true;
  }
  void OnError(const FormatError& e) {
    error = e;
    found = true;
  }
};

}  // namespace

std::u16string Utf16Bytes::ToString() const {
  std::u16string text(units, u'\0');
  // An empty string may have null bytes, which memcpy must not be given.
  if (units != 0) std::memcpy(text.data(), bytes, size_bytes());
  return text;
}

std::uint32_t HashOf(Utf16Bytes key) {
  // A char16_t view needs an even address; a key at an odd one is hashed from an aligned copy,
  // which may allocate.
  if (reinterpret_cast<std::uintptr_t>(key.bytes) % alignof(char16_t) == 0) {
    return HashWide(key.aligned_view());
  }
  return HashWide(std::u16string_view(key.ToString()));
}

std::string FormatError::FieldText() const {
  // Widened before adding 1, so position 4294967295 reads as 4294967296 instead of wrapping to 0.
  const std::string in_section = "section " + std::to_string(std::uint64_t{section} + 1);
  const std::string in_key = "key " + std::to_string(std::uint64_t{key} + 1) + " of " + in_section;
  switch (field) {
    case Field::SectionCount:
      return "the section count";
    case Field::SectionHash:
      return "the hash of " + in_section;
    case Field::SectionKeyLength:
      return "the length of the key of " + in_section;
    case Field::SectionKey:
      return "the key of " + in_section;
    case Field::SectionNameLength:
      return "the length of the name of " + in_section;
    case Field::SectionName:
      return "the name of " + in_section;
    case Field::KeyCount:
      return "the key count of " + in_section;
    case Field::KeyHash:
      return "the hash of " + in_key;
    case Field::KeyLength:
      return "the length of " + in_key;
    case Field::Key:
      return in_key;
    case Field::ValueLength:
      return "the length of the value of " + in_key;
    case Field::Value:
      return "the value of " + in_key;
  }
  return {};
}

std::string FormatError::Message() const {
  if (too_long) {
    return "string of more than " + std::to_string(max_string_units) + " units at byte " +
           std::to_string(offset) + ", in " + FieldText();
  }
  return "file ends too soon at byte " + std::to_string(offset) + ", in " + FieldText();
}

namespace compiled_detail {

FormatError FindDamage(const std::uint8_t* bytes, std::size_t size) {
  DamageFinder finder;
  // Without count bounds the walk runs on to the field that is cut, and cannot call back here.
  // Four bytes holding a count of 1 give SectionHash of section 0 at offset 4.
  Walk<false>(bytes, size, finder, nullptr);
  // A count that its records cannot fit always leaves a field cut; the fallback only keeps the
  // report whole should that ever not hold.
  return finder.found ? finder.error
                      : FormatError{size, FormatError::Field::SectionCount, 0, 0, false};
}

}  // namespace compiled_detail
}  // namespace kel::stg
