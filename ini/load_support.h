// What Load shares with the decoder and the parser: text decoded straight into a buffer that it
// is then parsed from, and a parse that gives back the buffer's memory behind it as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

class CRaIniFile;

// Converts count bytes of a Windows code page to UTF-16 in units, which it allocates; returns the
// number of units, 0 when the conversion fails (MultiByteToWide's empty result).
std::size_t DecodeToUnits(platform::LargeBuffer& units, std::uint32_t codePage, const char* bytes,
                          std::uint32_t count);

// CRaIniFile::Parse of count units at text, which lies in source. The memory of source behind
// the section being read is released on the way, so that the text and the document it fills are
// not held in full at the same time.
void ParseFrom(CRaIniFile& document, const char16_t* text, std::uint32_t count,
               platform::LargeBuffer& source);
