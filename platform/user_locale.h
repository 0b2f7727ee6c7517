// What the user's session says about languages: the environment's variables and, on Windows,
// the user's preferred UI languages.
#pragma once

#include <string>
#include <vector>

namespace inic::platform {

// The value of an environment variable (a name of ASCII letters, digits and '_'); empty when the
// variable is unset or empty. On POSIX systems the bytes are taken as UTF-8, ill-formed ones as
// U+FFFD.
std::u16string EnvironmentValue(const char16_t* name);

// The user's UI languages, most preferred first, as the system names them ("de-AT"). Empty where
// the system keeps no such list (POSIX systems: their environment says it).
std::vector<std::u16string> UserPreferredUILanguages();

}  // namespace inic::platform
