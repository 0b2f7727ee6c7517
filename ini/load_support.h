// What Load shares with the decoder: text decoded straight into a buffer that it is then parsed
// from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

// Converts count bytes of a Windows code page to UTF-16 in units, which it allocates; returns the
// number of units, 0 when the conversion fails (MultiByteToWide's empty result).
std::size_t DecodeToUnits(platform::LargeBuffer& units, std::uint32_t codePage, const char* bytes,
                          std::uint32_t count);
