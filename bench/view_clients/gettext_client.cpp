// The same start through gettext: a .mo of the same strings (msgctxt = section, msgid = key),
// one dgettext of the key in its context as pgettext builds it, then exit. Run with LANGUAGE
// naming the catalogue's language, since gettext asks only in a locale that setlocale can set.
// gettext_client DIR DOMAIN SECTION KEY
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  std::setlocale(LC_ALL, "");
  if (bindtextdomain(argv[2], argv[1]) == nullptr) return 1;
  std::string id = argv[3];
  id += '\004';
  id += argv[4];
  const char* value = dgettext(argv[2], id.c_str());
  // gettext gives the msgid back itself when it has no translation.
  if (value == id.c_str()) return 1;
  std::printf("%zu bytes\n", std::string(value).size());
  return 0;
}
