// hello: a greeting and a count in the user's language, through gettext.
#include <libintl.h>

#include <clocale>
#include <cstdio>

#define _(text) gettext(text)

int main() {
  std::setlocale(LC_ALL, "");
  bindtextdomain("hello", LOCALE_DIR);
  textdomain("hello");
  std::printf(_("Good morning, %s! It is %d degrees outside.\n"), "Anna", 21);
  for (int n = 1; n <= 3; n += 2) {
    std::printf(ngettext("%d file in %s\n", "%d files in %s\n", n), n, "Downloads");
  }
  return 0;
}
