#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <new>

#include "ini/ini_file.h"
#include "platform/codepage.h"
#include "platform/types.h"

namespace {

// Converts into a fresh zero-filled buffer of size units, of which capacity are offered to the
// conversion. The platform call counts in int, so larger capacities are offered as INT_MAX.
int ConvertInto(std::unique_ptr<char16_t[]>& buffer, std::uint64_t size, std::uint64_t capacity,
                std::uint32_t codePage, const char* bytes, std::uint32_t count) {
  // On a 32-bit host the unit count may exceed what an allocation can address.
  if (size > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) throw std::bad_alloc();
  buffer = std::make_unique<char16_t[]>(static_cast<std::size_t>(size));
  const auto offered = static_cast<int>(std::min<std::uint64_t>(capacity, INT_MAX));
  return platform::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), buffer.get(),
                                       offered);
}

}  // namespace

std::u16string MultiByteToWide(std::uint32_t codePage, const char* bytes, std::uint32_t count) {
  // A byte count beyond int cannot be passed to the platform call; -1 would mean "up to a NUL".
  if (count > static_cast<std::uint32_t>(INT_MAX)) return std::u16string();
  const std::uint64_t n = count;
  std::unique_ptr<char16_t[]> buffer;
  int r = ConvertInto(buffer, 2 * n + 1, 2 * n, codePage, bytes, count);
  if (r == 0) {
    if (platform::GetLastError() != platform::ERROR_INSUFFICIENT_BUFFER) return std::u16string();
    r = ConvertInto(buffer, 4 * n + 2, 4 * n + 2, codePage, bytes, count);
  }
  if (r <= 0) return std::u16string();
  return std::u16string(buffer.get(), static_cast<std::size_t>(r));
}

std::u16string Utf8ToWide(const char* bytes, std::uint32_t count) {
  return MultiByteToWide(platform::CP_UTF8, bytes, count);
}
