// The same start through an ICU resource bundle of the same strings (genrb of a table of
// section tables): ures_openDirect, then the section's table and the key's string.
// icu_client DIR BUNDLE SECTION KEY
#include <unicode/ures.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_openDirect(argv[1], argv[2], &status);
  if (U_FAILURE(status)) return 1;
  UResourceBundle* section = ures_getByKey(bundle, argv[3], nullptr, &status);
  int32_t length = 0;
  const UChar* value = ures_getStringByKey(section, argv[4], &length, &status);
  if (U_FAILURE(status) || value == nullptr) return 1;
  std::printf("%d units\n", length);
  ures_close(section);
  ures_close(bundle);
  return 0;
}
