// The text decodings the model checks the library against, written from the encodings' rules
// rather than shared with the platform layer.
#pragma once

#include <string>

#include <inic/fuzz/properties.h>

namespace fuzz {

// UTF-8 with every maximal invalid subpart replaced by one U+FFFD.
std::u16string DecodeUtf8(Bytes bytes);
// UTF-16LE units; an odd last byte is dropped.
std::u16string Utf16Le(Bytes bytes);

bool HasUtf16LeMark(Bytes bytes);
bool HasUtf8Mark(Bytes bytes);

}  // namespace fuzz
