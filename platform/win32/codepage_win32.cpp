// Code-page conversion on Windows. Our headers come first: <windows.h> defines macros with the
// same names as our constants.
#include <inic/platform/codepage.h>
#include <inic/platform/types.h>
#include <inic/platform/utf8.h>
#include <inic/platform/win32/win32_support.h>

#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace inic::platform {
namespace {

// UTF-8 goes through the layer's own codec rather than the system's, so that every build decodes
// ill-formed input to the same U+FFFD units and a file compiles to the same bytes everywhere.
bool CheckUtf8Arguments(std::uint32_t flags, const void* input, int count, const void* output,
                        int capacity) {
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  if (input == nullptr || count == 0 || count < -1 || capacity < 0 ||
      (output == nullptr && capacity != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

int DecodeUtf8(const char* bytes, int byteCount, char16_t* units, int unitCapacity) {
  const std::string_view in(
      bytes, byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount));
  if (unitCapacity == 0) {
    const std::size_t needed = utf8::DecodedLength(in);
    if (needed > static_cast<std::size_t>(INT_MAX)) {
      SetLastError(ERROR_ARITHMETIC_OVERFLOW);
      return 0;
    }
    return static_cast<int>(needed);
  }
  const auto written = utf8::DecodeUtf8(in, units, static_cast<std::size_t>(unitCapacity));
  if (!written) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(*written);
}

int EncodeUtf8(const char16_t* units, int unitCount, char* bytes, int byteCapacity,
               bool* usedDefaultChar) {
  const std::u16string_view in(units, unitCount == -1
                                          ? std::char_traits<char16_t>::length(units) + 1
                                          : static_cast<std::size_t>(unitCount));
  bool replaced = false;
  std::string text(utf8::EncodedLength(in), '\0');
  utf8::EncodeUtf8(in, text.data(), text.size(), &replaced);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  if (byteCapacity != 0) {
    if (text.size() > static_cast<std::size_t>(byteCapacity)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(bytes, text.data(), text.size());
  }
  if (!text.empty() && usedDefaultChar != nullptr) *usedDefaultChar = replaced;
  return static_cast<int>(text.size());
}

}  // namespace

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes,
                        int byteCount, char16_t* units, int unitCapacity) {
  if (codePage == CP_UTF8) {
    if (!CheckUtf8Arguments(flags, bytes, byteCount, units, unitCapacity)) return 0;
    return DecodeUtf8(bytes, byteCount, units, unitCapacity);
  }
  // The ANSI code page (0) and every other one are the system's.
  return ::MultiByteToWideChar(codePage, flags, bytes, byteCount, win32::Wide(units), unitCapacity);
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* units,
                        int unitCount, char* bytes, int byteCapacity, const char* defaultChar,
                        bool* usedDefaultChar) {
  if (codePage == CP_UTF8) {
    if (!CheckUtf8Arguments(flags, units, unitCount, bytes, byteCapacity)) return 0;
    if (defaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return EncodeUtf8(units, unitCount, bytes, byteCapacity, usedDefaultChar);
  }
  // Without flags and a default character, units the code page lacks take their best fit where
  // it has one and its default character otherwise.
  BOOL usedDefault = FALSE;
  const int result =
      ::WideCharToMultiByte(codePage, flags, win32::Wide(units), unitCount, bytes, byteCapacity,
                            defaultChar, usedDefaultChar != nullptr ? &usedDefault : nullptr);
  if (result != 0 && usedDefaultChar != nullptr) *usedDefaultChar = usedDefault != FALSE;
  return result;
}

std::string AnsiCodesetName() {
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) return std::string();
  return "code page " + std::to_string(codePage);
}

}  // namespace inic::platform
