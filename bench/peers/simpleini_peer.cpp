// SimpleIni peer: loads a UTF-8 INI file with case-sensitive names. Built twice: keeping the
// text as UTF-8, and with SIMPLEINI_WIDE converting it to UTF-16 as SimpleIni's wide mode does.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <cstdio>
#include <list>

#ifdef SIMPLEINI_WIDE
using Document = CSimpleIniCaseW;
const char* const kName = "SimpleIni (UTF-16)";
#else
using Document = CSimpleIniCaseA;
const char* const kName = "SimpleIni";
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.ini\n", argv[0]);
    return 2;
  }
  Document document(/*a_bIsUtf8=*/true);
  const SI_Error error = document.LoadFile(argv[1]);
  if (error < 0) {
    std::fprintf(stderr, "%s: cannot load %s (%d)\n", kName, argv[1], static_cast<int>(error));
    return 1;
  }
  Document::TNamesDepend sections;
  document.GetAllSections(sections);
  std::size_t keys = 0;
  for (const auto& section : sections)
    keys += static_cast<std::size_t>(document.GetSectionSize(section.pItem));
  std::printf("%s: %zu sections, %zu keys\n", kName, sections.size(), keys);
  return 0;
}
