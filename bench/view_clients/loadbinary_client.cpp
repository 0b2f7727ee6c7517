// The same start through the document: LoadBinary, then GetString.
// inic_loadbinary_client FILE SECTION KEY
#include <cstdio>
#include <string>

#include <inic/ini/ini_file.h>
#include <inic/platform/path_encoding.h>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  CRaIniFile document;
  if (!document.LoadBinary(inic::platform::DecodeSystemBytes(argv[1]).c_str())) return 1;
  const std::u16string value =
      document.GetString(inic::platform::DecodeSystemBytes(argv[2]).c_str(),
                         inic::platform::DecodeSystemBytes(argv[3]).c_str());
  std::printf("%zu units\n", value.size());
  return value.empty() ? 1 : 0;
}
