// inih peer: parses a UTF-8 INI file and keeps every entry, sections and keys in std::map.
#include <ini.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using Document = std::map<std::string, std::map<std::string, std::string>>;

int Keep(void* user, const char* section, const char* name, const char* value) {
  (*static_cast<Document*>(user))[section][name] = value;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.ini\n", argv[0]);
    return 2;
  }
  // Values of up to 200 characters make lines longer than inih's default 200-byte buffer.
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_initial_alloc = 1024;
  ini_max_line = 1 << 16;
  Document document;
  const int error = ini_parse(argv[1], Keep, &document);
  std::size_t keys = 0;
  for (const auto& [name, section] : document) keys += section.size();
  std::printf("inih: %zu sections, %zu keys\n", document.size(), keys);
  if (error != 0) {
    std::fprintf(stderr, "inih: error at line %d\n", error);
    return 1;
  }
  return 0;
}
