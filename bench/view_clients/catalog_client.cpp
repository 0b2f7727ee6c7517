// An application's start on a chain of compiled language files: open them as a catalog and look
// up one string. inic_catalog_client PATTERN SECTION KEY read|map LOCALE... SOURCE
#include <cstdio>
#include <string>
#include <vector>

#include <inic/platform/path_encoding.h>
#include <inic/stg/catalog.h>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  using kel::stg::compiled_view;
  const auto image = std::string(argv[4]) == "map" ? compiled_view::image_mode::map
                                                   : compiled_view::image_mode::read;
  std::vector<std::u16string> locales;
  for (int i = 5; i + 1 < argc; ++i) locales.push_back(inic::platform::DecodeSystemBytes(argv[i]));
  kel::stg::catalog strings;
  if (!strings.open(inic::platform::DecodeSystemBytes(argv[1]), locales,
                    inic::platform::DecodeSystemBytes(argv[argc - 1]), image)) {
    return 1;
  }
  const std::u16string_view value = strings.get_string(argv[2], argv[3]);
  std::printf("%zu units from %zu members\n", value.size(), strings.member_count());
  return value.empty() ? 1 : 0;
}
