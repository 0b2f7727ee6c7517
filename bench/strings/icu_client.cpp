// The same start through ICU's resource bundles, with ICU's own fallback (de_AT, de, root): open
// the locale's bundle, then print one plural message formatted by MessageFormat (N given), or
// look up one string.
// icu_strings_client DIR LOCALE SECTION KEY [N]
#include <unicode/msgfmt.h>
#include <unicode/resbund.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(argv[2]);
  const icu::ResourceBundle bundle(argv[1], locale, status);
  const icu::UnicodeString value = bundle.get(argv[3], status).getStringEx(argv[4], status);
  if (U_FAILURE(status)) return 1;
  if (argc < 6) {
    std::printf("%d units\n", value.length());
    return 0;
  }
  const icu::MessageFormat message(value, locale, status);
  const icu::Formattable args[] = {icu::Formattable("Downloads"),
                                   icu::Formattable(static_cast<int64_t>(std::atoll(argv[5])))};
  icu::UnicodeString out;
  icu::FieldPosition position;
  message.format(args, 2, out, position, status);
  if (U_FAILURE(status)) return 1;
  std::string text;
  std::printf("%s\n", out.toUTF8String(text).c_str());
  return 0;
}
