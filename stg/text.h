// A stored value as a program prints it: UTF-8, with the escapes \n and \r expanded as
// CRaIniFile::GetString's unescape expands them (a lone surrogate becomes U+FFFD). The lookups
// that return std::u16string_view give the stored units instead, escapes as typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <inic/platform/export.h>

namespace kel::stg {

// Writes the text into out as snprintf does: at most size - 1 bytes, never part of a UTF-8
// sequence, then a NUL (nothing at all when size is 0). Returns the bytes the whole text takes,
// without the NUL, so a result of size or more means it was cut. Allocates nothing.
INIC_EXPORT std::size_t write_text(std::u16string_view value, char* out, std::size_t size);
// The same for text that is UTF-8 already (a caller's default), cut at a sequence's start.
INIC_EXPORT std::size_t write_text(std::string_view text, char* out, std::size_t size);
// Appends the text to out.
INIC_EXPORT void append_text(std::u16string_view value, std::string& out);
inline std::string text_of(std::u16string_view value) {
  std::string out;
  append_text(value, out);
  return out;
}

}  // namespace kel::stg
