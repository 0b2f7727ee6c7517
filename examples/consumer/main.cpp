// example LANGUAGE: greets in one of the compiled language files and shows a dialog's strings.
#include <cstdio>
#include <string>

#include <inic/ini/ini_file.h>
#include <inic/inic_version.h>
#include <inic/stg/compiled_view.h>
#include "api_tour.h"

namespace {

// UTF-16 to UTF-8 for the terminal; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::u16string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string language = argc > 1 ? argv[1] : "en";
  std::u16string path = u"" STRINGS_DIR u"/";
  for (const char c : language) path += static_cast<char16_t>(c);
  path += u".bin";

  if (!TourPublicApi(u"" STRINGS_DIR)) return 1;

  CRaIniFile strings;
  if (!strings.LoadBinary(path.c_str())) {
    std::fprintf(stderr, "example: no strings for language %s\n", language.c_str());
    return 1;
  }
  // Narrowing without a cast, which this project's -Wno-conversion allows: a -Wconversion
  // passed on by the library would fail this build.
  const int sections = strings.Sections().Entries().size();
  std::printf("inic %s, %d sections of %s\n", INIC_VERSION, sections,
              Utf8(strings.GetString(u"Language", u"Name")).c_str());

  std::string hello = Utf8(strings.GetString(u"Greeting", u"Hello", u"Hello, %s!"));
  const std::size_t at = hello.find("%s");
  if (at != std::string::npos) hello.replace(at, 2, "world");
  std::printf("%s\n", hello.c_str());
  std::printf("%s\n", Utf8(strings.GetString(u"Dialog.Open", u"Title")).c_str());
  std::printf("%s\n", Utf8(strings.GetString(u"Dialog.Open", u"Confirm", nullptr, true)).c_str());
  std::printf("%s\n",
              Utf8(strings.GetString(u"Dialog.Open", u"Missing", u"(no such key)")).c_str());
  std::printf("%s\n", Utf8(strings.GetString(u"Greeting", u"Bye")).c_str());

  // An application that only reads opens the same file as a view: no copies, no allocation per
  // lookup.
  kel::stg::compiled_view view;
  if (!view.open(path.c_str())) {
    std::fprintf(stderr, "example: cannot open %s as a view\n", language.c_str());
    return 1;
  }
  std::printf("%s\n", kel::stg::compiled_view::to_utf8(view.get_string("Greeting", "Bye")).c_str());
  return 0;
}
