// Our headers come first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/user_locale.h>

#include <inic/platform/win32/win32_support.h>

#include <windows.h>

#include <string>
#include <vector>

namespace inic::platform {

std::u16string EnvironmentValue(const char16_t* name) {
  if (name == nullptr) return {};
  std::u16string value(64, u'\0');
  for (;;) {
    const DWORD got = ::GetEnvironmentVariableW(win32::Wide(name), win32::Wide(value.data()),
                                                static_cast<DWORD>(value.size()));
    if (got == 0) return {};
    // Too small: got is the size needed, its NUL included.
    if (got < value.size()) {
      value.resize(got);
      return value;
    }
    value.resize(got);
  }
}

std::vector<std::u16string> UserPreferredUILanguages() {
  ULONG count = 0;
  ULONG units = 0;
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &units) || units == 0) {
    return {};
  }
  std::u16string names(units, u'\0');
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, win32::Wide(names.data()),
                                     &units)) {
    return {};
  }
  // A list of NUL-terminated names, ended by an empty one.
  std::vector<std::u16string> languages;
  for (std::size_t at = 0; at < names.size() && names[at] != u'\0';) {
    const std::size_t end = names.find(u'\0', at);
    if (end == std::u16string::npos) break;
    languages.emplace_back(names, at, end - at);
    at = end + 1;
  }
  return languages;
}

}  // namespace inic::platform
