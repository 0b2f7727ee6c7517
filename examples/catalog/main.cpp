// greeting: a few strings in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; on
// Windows the UI languages), each from the most preferred locale that has it, English failing
// that.
#include <cstdio>
#include <string>
#include <vector>

#include "stg/catalog.h"

using kel::stg::CompiledView;

// Why a translation could not be used, in words.
const char* Reason(CompiledView::Error error) {
  switch (error) {
    case CompiledView::Error::CannotOpen:
      return "cannot be opened";
    case CompiledView::Error::CannotRead:
      return "cannot be read";
    case CompiledView::Error::Damaged:
      return "damaged";
    case CompiledView::Error::TooLarge:
      return "too large";
    case CompiledView::Error::None:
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
    std::fprintf(stderr, "greeting: cannot use %s: %s", CompiledView::ToUtf8(failure.path).c_str(),
                 Reason(failure.error));
    if (failure.error_code != 0) std::fprintf(stderr, " (error %u)", failure.error_code);
    std::fputc('\n', stderr);
  }
  if (!opened) return 1;

  // By UTF-8 names, as most code has them.
  std::string hello = CompiledView::ToUtf8(strings.get_string("Greeting", "Hello", u"Hello!"));
  if (const auto at = hello.find("%s"); at != std::string::npos) hello.replace(at, 2, "world");
  std::printf("%s\n", hello.c_str());
  // By UTF-16 names, with the locale that answered.
  for (const char16_t* key : {u"Question", u"Bye"}) {
    if (const auto answer = strings.find(u"Greeting", key)) {
      std::printf("%s (%s)\n", CompiledView::ToUtf8(answer->value).c_str(),
                  CompiledView::ToUtf8(answer->locale).c_str());
    }
  }

#ifndef NDEBUG
  // What the translators have yet to do, member by member.
  for (std::size_t member = 0; member + 1 < strings.member_count(); ++member) {
    for (const auto& name : strings.untranslated(member)) {
      std::printf(
          "untranslated in %s: [%s] %s\n", CompiledView::ToUtf8(strings.locale(member)).c_str(),
          CompiledView::ToUtf8(name.section).c_str(), CompiledView::ToUtf8(name.key).c_str());
    }
  }
#endif
  return 0;
}
