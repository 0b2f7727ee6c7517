// The line ";inic-changed" that inic-update puts before a key whose source changed: a line
// without '=', which every reader ignores, kept until a translator has reviewed the key and
// removed it.
#pragma once

#include <cstdint>
#include <string_view>

#include <inic/tools/findings.h>
#include <inic/tools/text_check.h>

namespace inic::tools {

inline constexpr std::u16string_view kChangedMarker = u";inic-changed";

// Whether the line before the line holding position is exactly the marker; text holds count
// units. A CR LF pair ends one line, as a person counts lines.
bool AfterChangedMarker(const char16_t* text, std::uint32_t position);

// Reports every key of checked whose value's line follows the marker [-Wsource-changed], in the
// order of the file; returns how many there are.
std::uint64_t ReportChangedKeys(const CheckedText& checked, std::string_view name,
                                Reporter& reporter);

}  // namespace inic::tools
