// An application's start on a compiled language file: open it as a compiled_view and look up one
// string. inic_view_client FILE SECTION KEY [map]
#include <cstdio>
#include <string>

#include <inic/platform/path_encoding.h>
#include <inic/stg/compiled_view.h>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  using kel::stg::compiled_view;
  compiled_view view;
  const auto image = argc > 4 ? compiled_view::image_mode::map : compiled_view::image_mode::read;
  if (!view.open(inic::platform::DecodeSystemBytes(argv[1]).c_str(), image)) return 1;
  const std::u16string_view value = view.get_string(argv[2], argv[3]);
  std::printf("%zu units\n", value.size());
  return value.empty() ? 1 : 0;
}
