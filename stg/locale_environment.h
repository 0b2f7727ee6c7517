// What locales_from_environment reads, apart from where it reads it.
#pragma once

#include <string>
#include <vector>

namespace kel::stg {

struct locale_environment {
  std::u16string language{};
  std::u16string lc_all{};
  std::u16string lc_messages{};
  std::u16string lang{};
  std::vector<std::u16string> ui_languages{};  // the system's, where it keeps them
};

// locales_from_environment's answer for these values.
std::vector<std::u16string> locales_from(const locale_environment& environment);

}  // namespace kel::stg
