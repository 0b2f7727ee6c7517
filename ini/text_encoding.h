// Text in a Windows code page, decoded to the UTF-16 that documents hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <inic/platform/memory.h>

namespace inic {

// Converts count bytes of a Windows code page (0: the ANSI code page, 65001: UTF-8) to UTF-16;
// empty when the conversion fails.
std::u16string MultiByteToWide(std::uint32_t codePage, const char* bytes, std::uint32_t count);
std::u16string Utf8ToWide(const char* bytes, std::uint32_t count);

// What Load shares with the decoder: converts count bytes of a Windows code page to UTF-16 in
// units, which it allocates, so that the text is parsed from where it was decoded. Returns the
// number of units, 0 when the conversion fails (MultiByteToWide's empty result).
std::size_t DecodeToUnits(platform::LargeBuffer& units, std::uint32_t codePage, const char* bytes,
                          std::uint32_t count);

}  // namespace inic
