// hello: a greeting and a count in the user's language, through inic's catalog.
#include <cstdio>

#include <inic/stg/catalog.h>

int main() {
  kel::stg::catalog strings;
  if (!strings.open(u"" LANG_DIR "/{locale}.bin", kel::stg::locales_from_environment(), u"en")) {
    return 1;
  }
  std::printf("%s\n", strings.format("Hello", "Greeting", "Anna", 21).c_str());
  for (int n = 1; n <= 3; n += 2) {
    std::printf("%s\n", strings.plural("Hello", "Files", n, n, "Downloads").c_str());
  }
  return 0;
}
