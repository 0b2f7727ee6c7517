// Library calls as an application makes them, in a program linked to the library as users link
// it, for the sweeps that fail allocations on every thread of a process
// (tests/allocation_failure_shim.cpp). The arguments name the calls, made in turn on one
// document:
//   open TEXT      Open
//   load COMPILED  LoadBinary
//   save PATH      SaveBinary
// Status 0 when every call succeeded, with a digest of the document on standard output; 1 when
// one returned false; 2 when memory ran out, saying "out of memory" on standard error; 3 when a
// call left the document otherwise than as it was, or raised anything but std::bad_alloc.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include <inic/ini/ini_file.h>

namespace {

// FNV-1a over every name, key and value in order; it allocates nothing, so it works when memory
// has run out.
std::uint64_t Digest(const CRaIniFile& document) {
  std::uint64_t hash = 14695981039346656037u;
  const auto add = [&](const std::u16string& text) {
    for (const char16_t unit : text) hash = (hash ^ unit) * 1099511628211u;
    hash = (hash ^ 0x10000u) * 1099511628211u;
  };
  for (const auto& section : document.Sections()) {
    add(section.key);
    add(section.value.name);
    for (const auto& key : section.value.keys) {
      add(key.key);
      add(key.value);
    }
  }
  return hash;
}

std::u16string Wide(const char* path) {
  std::u16string wide;
  for (; *path != '\0'; ++path) wide += static_cast<char16_t>(static_cast<unsigned char>(*path));
  return wide;
}

int Calls(int argc, char** argv) {
  CRaIniFile document;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view call = argv[i];
    const std::u16string path = Wide(argv[i + 1]);
    const std::uint64_t before = Digest(document);
    const bool loaded = document.IsLoaded();
    bool result = false;
    try {
      if (call == "open") {
        result = document.Open(path.c_str());
      } else if (call == "load") {
        result = document.LoadBinary(path.c_str());
      } else if (call == "save") {
        result = document.SaveBinary(path.c_str());
      } else {
        std::fputs("unknown call\n", stderr);
        return 3;
      }
    } catch (const std::bad_alloc&) {
      if (Digest(document) != before || document.IsLoaded() != loaded) {
        std::fputs("the document changed\n", stderr);
        return 3;
      }
      throw;
    }
    if (!result) {
      std::fputs("returned false\n", stderr);
      return 1;
    }
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(Digest(document)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: inic_library_call open|load|save FILE ...\n", stderr);
    return 3;
  }
  try {
    return Calls(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raised %s\n", e.what());
  } catch (...) {
    std::fputs("raised something else\n", stderr);
  }
  return 3;
}
