// An application's start on a chain of compiled language files through inic::strings: open them
// as a catalog and print one plural message for a count (plural), or look up one string as the
// catalog's raw lookup does (raw), so that the two starts differ only in the lookup.
// inic_plural_client plural|raw PATTERN SECTION KEY|NAME N read|map LOCALE... SOURCE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <inic/platform/path_encoding.h>
#include <inic/stg/catalog.h>

int main(int argc, char** argv) {
  if (argc < 8) return 2;
  using kel::stg::compiled_view;
  const bool plural = std::string(argv[1]) == "plural";
  const auto image = std::string(argv[6]) == "map" ? compiled_view::image_mode::map
                                                   : compiled_view::image_mode::read;
  std::vector<std::u16string> locales;
  for (int i = 7; i + 1 < argc; ++i) locales.push_back(inic::platform::DecodeSystemBytes(argv[i]));
  kel::stg::catalog strings;
  if (!strings.open(inic::platform::DecodeSystemBytes(argv[2]), locales,
                    inic::platform::DecodeSystemBytes(argv[argc - 1]), image)) {
    return 1;
  }
  if (!plural) {
    const std::u16string_view value = strings.get_string(argv[3], argv[4]);
    std::printf("%zu units from %zu members\n", value.size(), strings.member_count());
    return value.empty() ? 1 : 0;
  }
  const long long n = std::atoll(argv[5]);
  char text[256];
  const std::size_t size =
      strings.plural_to(text, sizeof text, argv[3], argv[4], n, "Downloads", n);
  std::printf("%s\n", text);
  return size == 0 ? 1 : 0;
}
