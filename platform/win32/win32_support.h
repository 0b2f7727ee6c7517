// Helpers shared by the Windows side of the platform layer.
//
// Include after the platform headers and before <windows.h>; wchar_t is the API's wide character
// and is 16 bits wide on Windows, so the layer's UTF-16 passes through as it stands.
#pragma once

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

namespace inic::platform::win32 {

inline const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* Wide(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}

}  // namespace inic::platform::win32
