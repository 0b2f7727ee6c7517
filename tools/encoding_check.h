// Findings about a file's encoding: bytes that the decoding replaced, and whole files that are
// likely in an encoding that inic does not read.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pending_finding.h"

namespace inic::tools {

// How inic decodes a file, told by its first bytes.
enum class TextEncoding : std::uint8_t {
  Utf16Le,  // FF FE
  Utf8,     // EF BB BF
  Codeset,  // no mark: the codeset of the locale
};

TextEncoding EncodingOf(const unsigned char* bytes, std::uint32_t size);

// True when the locale's codeset, in which files without a mark are read, is UTF-8.
bool CodesetIsUtf8();

// Adds the findings about size bytes, decoded as encoding into the count units at text. True when
// the file is in another encoding than the one it was read in, so that its lines as read are
// not the author's and findings about them would only repeat this one.
bool CheckEncoding(const unsigned char* bytes, std::uint32_t size, TextEncoding encoding,
                   const char16_t* text, std::uint32_t count,
                   std::vector<PendingFinding>& findings);

}  // namespace inic::tools
