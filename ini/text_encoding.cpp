#include <climits>
#include <limits>
#include <new>

#include "ini/ini_file.h"
#include "ini/load_support.h"
#include "platform/codepage.h"
#include "platform/types.h"

namespace {

// Converts into a fresh buffer of capacity units; the number of units written, 0 on failure.
int ConvertInto(platform::LargeBuffer& units, std::uint64_t capacity, std::uint32_t codePage,
                const char* bytes, std::uint32_t count) {
  // On a 32-bit host the unit count may exceed what an allocation can address.
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) {
    throw std::bad_alloc();
  }
  units = platform::LargeBuffer(static_cast<std::size_t>(capacity) * sizeof(char16_t));
  return platform::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count),
                                       static_cast<char16_t*>(units.data()),
                                       static_cast<int>(capacity));
}

}  // namespace

std::size_t DecodeToUnits(platform::LargeBuffer& units, std::uint32_t codePage, const char* bytes,
                          std::uint32_t count) {
  // A byte count beyond int cannot be passed to the platform call; -1 would mean "up to a NUL".
  if (count > static_cast<std::uint32_t>(INT_MAX)) return 0;
  // A unit per byte suffices for every byte encoding the platform reads, UTF-8 included, and
  // pages that the text does not reach are never touched.
  int r = ConvertInto(units, count, codePage, bytes, count);
  if (r == 0 && platform::GetLastError() == platform::ERROR_INSUFFICIENT_BUFFER) {
    // Sized exactly, within the room of 4 units per byte plus 2 that a conversion may take.
    const int needed =
        platform::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), nullptr, 0);
    r = needed > 0 && static_cast<std::uint64_t>(needed) <= 4 * std::uint64_t{count} + 2
            ? ConvertInto(units, static_cast<std::uint64_t>(needed), codePage, bytes, count)
            : 0;
  }
  if (r <= 0) {
    units.Release();
    return 0;
  }
  return static_cast<std::size_t>(r);
}

std::u16string MultiByteToWide(std::uint32_t codePage, const char* bytes, std::uint32_t count) {
  platform::LargeBuffer units;
  const std::size_t length = DecodeToUnits(units, codePage, bytes, count);
  if (length == 0) return std::u16string();
  return std::u16string(static_cast<const char16_t*>(units.data()), length);
}

std::u16string Utf8ToWide(const char* bytes, std::uint32_t count) {
  return MultiByteToWide(platform::CP_UTF8, bytes, count);
}
