// greeting: a few strings in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; on
// Windows the UI languages), each from the most preferred locale that has it, English failing
// that: one with an argument, and one in the plural form each count takes.
#include <cstdio>
#include <string>
#include <vector>

#include <inic/stg/catalog.h>

using kel::stg::compiled_view;

// Why a translation could not be used, in words.
const char* Reason(compiled_view::open_error error) {
  switch (error) {
    case compiled_view::open_error::cannot_open:
      return "cannot be opened";
    case compiled_view::open_error::cannot_read:
      return "cannot be read";
    case compiled_view::open_error::damaged:
      return "damaged";
    case compiled_view::open_error::too_large:
      return "too large";
    case compiled_view::open_error::none:
      break;
  }
  return "unusable";
}

int main() {
  const std::vector<std::u16string> locales = kel::stg::locales_from_environment();
  kel::stg::catalog strings;
  const bool opened = strings.open(u"" STRINGS_DIR "/{locale}.bin", locales, u"en");
  // A translation that is there but cannot be used is worth a word; a missing one is not.
  for (const auto& failure : strings.failures()) {
    std::fprintf(stderr, "greeting: cannot use %s: %s",
                 compiled_view::to_utf8(failure.path).c_str(), Reason(failure.error));
    if (failure.error_code != 0) std::fprintf(stderr, " (error %u)", failure.error_code);
    std::fputc('\n', stderr);
  }
  if (!opened) return 1;

  // By UTF-8 names, as most code has them, with the arguments put in (inic::strings).
  std::printf("%s\n", strings.format("Greeting", "Hello", "world").c_str());
  // By UTF-16 names, with the locale that answered.
  for (const char16_t* key : {u"Question", u"Bye"}) {
    if (const auto answer = strings.find(u"Greeting", key)) {
      std::printf("%s (%s)\n", compiled_view::to_utf8(answer->value).c_str(),
                  compiled_view::to_utf8(answer->locale).c_str());
    }
  }

  // The form each count takes in the language that answers: Polish has three for these.
  for (const int files : {1, 2, 5, 22}) {
    std::printf("%s\n", strings.plural("Files", "Found", files, files, "docs").c_str());
  }

#ifndef NDEBUG
  // What the translators have yet to do, member by member.
  for (std::size_t member = 0; member + 1 < strings.member_count(); ++member) {
    for (const auto& name : strings.untranslated(member)) {
      std::printf(
          "untranslated in %s: [%s] %s\n", compiled_view::to_utf8(strings.locale(member)).c_str(),
          compiled_view::to_utf8(name.section).c_str(), compiled_view::to_utf8(name.key).c_str());
    }
  }
#endif
  return 0;
}
