// hello: a greeting and a count in the user's language, through ICU's resource bundles and
// MessageFormat.
#include <unicode/msgfmt.h>
#include <unicode/resbund.h>

#include <cstdio>
#include <string>

// The bundle's message with the arguments put in, as UTF-8.
static std::string format(const icu::ResourceBundle& bundle, const char* key,
                          const icu::Formattable* args, int32_t count) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::MessageFormat message(bundle.getStringEx(key, status), icu::Locale::getDefault(),
                                   status);
  icu::UnicodeString text;
  icu::FieldPosition position;
  message.format(args, count, text, position, status);
  std::string out;
  return U_SUCCESS(status) ? text.toUTF8String(out) : out;
}

int main() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::ResourceBundle bundle(BUNDLE_DIR "/", icu::Locale::getDefault(), status);
  if (U_FAILURE(status)) return 1;
  const icu::Formattable greeting[] = {"Anna", 21};
  std::printf("%s\n", format(bundle, "Greeting", greeting, 2).c_str());
  for (int n = 1; n <= 3; n += 2) {
    const icu::Formattable files[] = {n, "Downloads"};
    std::printf("%s\n", format(bundle, "Files", files, 2).c_str());
  }
  return 0;
}
