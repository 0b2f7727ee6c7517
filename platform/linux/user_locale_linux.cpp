/*
 * Reads environment variables as UTF-16 text and reports an empty list of preferred UI languages.
 */
#include <cstdlib>
#include <string>
#include <string_view>

#include <inic/platform/user_locale.h>
#include <inic/platform/utf8.h>

namespace inic::platform {

std::u16string EnvironmentValue(const char16_t* name) {
  std::string narrow;
  for (; name != nullptr && *name != u'\0'; ++name) {
    // No variable a caller asks for has a name beyond ASCII.
    if (*name > 0x7F) return {};
    narrow += static_cast<char>(*name);
  }
  const char* value = std::getenv(narrow.c_str());
  if (value == nullptr) return {};
  const std::string_view bytes(value);
  std::u16string units(bytes.size(), u'\0');
  // UTF-16 needs no more units than UTF-8 has bytes (é: two bytes, one unit). A failed decode
  // gives an empty string, like an unset variable.
  units.resize(utf8::DecodeUtf8(bytes, units.data(), units.size()).value_or(0));
  return units;
}

std::vector<std::u16string> UserPreferredUILanguages() {
  return {};
}

}  // namespace inic::platform
