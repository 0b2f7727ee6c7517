// An application's start on a compiled language file: open it as a CompiledView and look up one
// string. inic_view_client FILE SECTION KEY [map]
#include <cstdio>
#include <string>

#include "platform/path_encoding.h"
#include "stg/compiled_view.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  using kel::stg::CompiledView;
  CompiledView view;
  const auto image = argc > 4 ? CompiledView::Image::Map : CompiledView::Image::Read;
  if (!view.Open(platform::DecodeSystemBytes(argv[1]).c_str(), image)) return 1;
  const std::u16string_view value = view.GetString(argv[2], argv[3]);
  std::printf("%zu units\n", value.size());
  return value.empty() ? 1 : 0;
}
