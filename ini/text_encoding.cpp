#include <inic/ini/text_encoding.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include <inic/platform/codepage.h>
#include <inic/platform/types.h>
#include <inic/platform/utf8.h>

namespace {

// A fresh buffer of capacity units; raises std::bad_alloc when that many cannot be addressed.
void AllocateUnits(inic::platform::LargeBuffer& units, std::uint64_t capacity) {
  // On a 32-bit host the unit count may exceed what an allocation can address.
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) {
    throw std::bad_alloc();
  }
  units = inic::platform::LargeBuffer(static_cast<std::size_t>(capacity) * sizeof(char16_t));
}

// Converts into a fresh buffer of capacity units; the number of units written, 0 on failure.
int ConvertInto(inic::platform::LargeBuffer& units, std::uint64_t capacity, std::uint32_t codePage,
                const char* bytes, std::uint32_t count) {
  AllocateUnits(units, capacity);
  return inic::platform::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count),
                                             static_cast<char16_t*>(units.data()),
                                             static_cast<int>(capacity));
}

// The length of the next piece of at most INT_MAX bytes that one conversion can take: up to and
// including a line feed. No byte code page the platform reads uses the line feed's byte inside
// a character, and stateful ones return to their initial state before it, so a piece ends
// between characters. Raises std::length_error for a line too long for one conversion.
std::uint32_t PieceLength(const char* bytes, std::uint32_t count) {
  constexpr auto kMost = static_cast<std::uint32_t>(INT_MAX);
  if (count <= kMost) return count;
  for (std::uint32_t end = kMost; end > 0; --end) {
    if (bytes[end - 1] == '\n') return end;
  }
  throw std::length_error("line too long to convert");
}

// DecodeToUnits for more bytes than one conversion takes: measured piece by piece, then
// converted piece by piece into one buffer.
std::size_t DecodeInPieces(inic::platform::LargeBuffer& units, std::uint32_t codePage,
                           const char* bytes, std::uint32_t count) {
  std::uint64_t total = 0;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t piece = PieceLength(bytes + done, count - done);
    const int needed = inic::platform::MultiByteToWideChar(codePage, 0, bytes + done,
                                                           static_cast<int>(piece), nullptr, 0);
    if (needed <= 0) return 0;
    total += static_cast<std::uint64_t>(needed);
    done += piece;
  }
  AllocateUnits(units, total);
  auto* out = static_cast<char16_t*>(units.data());
  std::uint64_t written = 0;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t piece = PieceLength(bytes + done, count - done);
    const std::uint64_t room = std::min<std::uint64_t>(total - written, INT_MAX);
    const int r = inic::platform::MultiByteToWideChar(
        codePage, 0, bytes + done, static_cast<int>(piece), out + written, static_cast<int>(room));
    if (r <= 0) {
      units.Release();
      return 0;
    }
    written += static_cast<std::uint64_t>(r);
    done += piece;
  }
  return static_cast<std::size_t>(written);
}

}  // namespace

namespace inic {

std::size_t DecodeToUnits(platform::LargeBuffer& units, std::uint32_t codePage, const char* bytes,
                          std::uint32_t count) {
  // UTF-8 is the platform's own codec on every platform, which takes any size: a unit per byte
  // always suffices.
  if (codePage == platform::CP_UTF8) {
    // As the platform call, which refuses empty or missing input.
    if (count == 0 || bytes == nullptr) return 0;
    AllocateUnits(units, count);
    const auto written = platform::utf8::DecodeUtf8(std::string_view(bytes, count),
                                                    static_cast<char16_t*>(units.data()), count);
    if (!written) units.Release();
    return written.value_or(0);
  }
  if (count > static_cast<std::uint32_t>(INT_MAX)) {
    return DecodeInPieces(units, codePage, bytes, count);
  }
  // A unit per byte suffices for every byte encoding the platform reads, and pages that the text
  // does not reach are never touched.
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

}  // namespace inic
