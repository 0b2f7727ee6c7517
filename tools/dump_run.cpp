// inic-dump [options] FILE.bin
#include <cstddef>
#include <cstdio>
#include <string>

#include "ini/ini_file.h"
#include "inic_version.h"
#include "platform/file_identity.h"
#include "stg/compiled_format.h"
#include "stg/memory_reader.h"
#include "tools/compiled_check.h"
#include "tools/dump.h"
#include "tools/file_bytes.h"
#include "tools/findings.h"
#include "tools/runs.h"

namespace inic::tools {
namespace {

constexpr const char* kHelp =
    "Usage: inic-dump [OPTION]... FILE.bin\n"
    "Writes a compiled document file as INI text: to standard output as UTF-8, or to a file\n"
    "in the form inic compiles back to the same bytes.\n"
    "\n"
    "  -o, --output OUT.ini      write OUT.ini, UTF-16LE with a byte order mark\n"
    "      --encoding ENCODING   utf-16le (the default for -o) or utf-8 (with a mark)\n"
    "      --section NAME        only the section NAME (status 1 when absent)\n"
    "      --get SECTION KEY     print the value of KEY in SECTION (status 1 when absent)\n"
    "      --stats               print the counts of sections and keys, the bytes of text\n"
    "                            and the largest sections\n"
    "  -q, --quiet               print no warnings about contents text cannot carry\n"
    "  -h, --help                print this help and exit\n"
    "      --version             print the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 for a damaged file or an absent section or key,\n"
    "2 for a usage error or a file that cannot be read or written.\n"
    "See inic-dump(1).\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "inic-dump: %s\nTry 'inic-dump --help'.\n", message.c_str());
  return 2;
}

void Write(std::FILE* out, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// The run; current and access are kept on the name of the file being read or written, among the
// arguments (which outlive the run), for the report of a failure.
int Dump(const std::vector<std::u16string>& arguments, const char16_t*& current,
         const char*& access) {
  std::u16string input;
  std::u16string output;
  const char16_t* inputName = nullptr;
  const char16_t* outputName = nullptr;
  bool utf8 = false;
  bool stats = false;
  bool quiet = false;
  bool haveSection = false;
  bool get = false;
  std::u16string section;
  std::u16string key;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string text = Shown(arguments[i]);
    const auto value = [&](std::u16string& into) {
      if (i + 1 == arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    if (text == "-h" || text == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (text == "--version") {
      std::printf("inic-dump %s\n", INIC_VERSION);
      return 0;
    } else if (text == "-o" || text == "--output") {
      if (!value(output) || output.empty()) return Usage(text + " needs a file");
      outputName = arguments[i].c_str();
    } else if (text == "--encoding") {
      std::u16string name;
      if (!value(name)) return Usage("--encoding needs utf-16le or utf-8");
      if (name == u"utf-8" || name == u"UTF-8") {
        utf8 = true;
      } else if (name == u"utf-16le" || name == u"UTF-16LE") {
        utf8 = false;
      } else {
        return Usage("unknown encoding '" + Shown(name) + "' (utf-16le or utf-8)");
      }
    } else if (text == "--section") {
      if (!value(section)) return Usage("--section needs a name");
      haveSection = true;
    } else if (text == "--get") {
      if (!value(section) || !value(key)) return Usage("--get needs a section and a key");
      get = true;
    } else if (text == "--stats") {
      stats = true;
    } else if (text == "-q" || text == "--quiet") {
      quiet = true;
    } else if (text.starts_with("-") && text != "-") {
      return Usage("unknown option '" + text + "'");
    } else if (input.empty()) {
      input = arguments[i];
      inputName = arguments[i].c_str();
    } else {
      return Usage("one compiled file at a time");
    }
  }
  if (input.empty()) {
    // Mostly an argument short after --get, which then took the file for the key.
    if (get) {
      return Usage("no compiled file after --get " + Shown(section) + " " + Shown(key) +
                   " (--get takes a section and a key, then the file)");
    }
    return Usage("no compiled file given");
  }
  if (stats && get) return Usage("--stats and --get cannot be combined");
  current = inputName;
  const std::string name = Shown(input);

  // Held from before the read, so that the output is compared with the file that was read.
  const platform::UniqueHandle source = platform::OpenFileIdentity(input.c_str());
  FileBytes file;
  std::string reason;
  if (!ReadWholeFile(input, file, reason)) {
    std::fprintf(stderr, "inic-dump: cannot read %s: %s\n", name.c_str(), reason.c_str());
    return 2;
  }
  // Validated by the walk, which names where a damaged file ends; loaded from the same bytes.
  struct Validation : kel::stg::record_visitor {
    std::string error;
    void on_error(const kel::stg::format_error& e) { error = e.message(); }
  } validation;
  std::size_t end = 0;
  if (!kel::stg::walk_records(file.data(), file.size, validation, &end)) {
    if (LooksLikeText(file.data(), file.size)) {
      std::fprintf(stderr, "inic-dump: %s: INI text, not a compiled file; inic compiles it\n",
                   name.c_str());
    } else {
      std::fprintf(stderr, "inic-dump: %s: damaged: %s\n", name.c_str(), validation.error.c_str());
    }
    return 1;
  }
  CRaIniFile document;
  if (!kel::stg::load_compiled_image(document, file.data(), file.size)) {
    std::fprintf(stderr, "inic-dump: %s: damaged\n", name.c_str());
    return 1;
  }
  const std::uint64_t size = file.size;
  file = FileBytes();
  const SectionMap& sections = document.Sections();

  if (stats) {
    Write(stdout, Statistics(sections, size));
    return 0;
  }
  if (get) {
    const IniSection* found = document.FindSection(section.c_str());
    const std::int32_t index = found != nullptr ? found->keys.Find(std::u16string_view(key)) : -1;
    if (index < 0) {
      if (found == nullptr) {
        std::fprintf(stderr, "inic-dump: %s: no section %s\n", name.c_str(),
                     Quoted(section).c_str());
      } else {
        std::fprintf(stderr, "inic-dump: %s: no key %s in section %s\n", name.c_str(),
                     Quoted(key).c_str(), Quoted(section).c_str());
      }
      return 1;
    }
    Write(stdout, ConsoleText(found->keys.At(static_cast<std::uint32_t>(index)).value) + "\n");
    return 0;
  }

  std::u16string text;
  if (haveSection) {
    const IniSection* found = document.FindSection(section.c_str());
    if (found == nullptr) {
      std::fprintf(stderr, "inic-dump: %s: no section %s\n", name.c_str(), Quoted(section).c_str());
      return 1;
    }
    text = u"[" + section + u"]\r\n";
    document.AppendKeys(text, found);
  } else {
    document.ToText(text, nullptr);
  }

  if (!quiet && !haveSection) {
    std::vector<std::string> problems = RoundTripProblems(sections, utf8 && !output.empty());
    if (end < size) {
      problems.push_back(std::to_string(size - end) +
                         " bytes after the last record are not part of the text");
    }
    for (const std::string& problem : problems) {
      std::fprintf(stderr, "inic-dump: %s: warning: %s\n", name.c_str(), problem.c_str());
    }
  }
  if (output.empty()) {
    Write(stdout, ConsoleText(text));
    std::fflush(stdout);
    return 0;
  }
  if (source.valid() &&
      platform::SameFile(source.get(), platform::OpenFileIdentity(output.c_str()).get())) {
    std::fprintf(stderr, "inic-dump: cannot write %s: it is the input file\n",
                 Shown(output).c_str());
    return 2;
  }
  current = outputName;
  access = "write";
  const std::string bytes = IniFileBytes(text, utf8);
  if (!WriteWholeFile(output, bytes.data(), bytes.size(), reason)) {
    std::fprintf(stderr, "inic-dump: cannot write %s: %s\n", Shown(output).c_str(), reason.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int DumpRun(const std::vector<std::u16string>& arguments) {
  const char16_t* current = nullptr;
  const char* access = "read";
  try {
    return Dump(arguments, current, access);
  } catch (...) {
    return ReportRunFailure("inic-dump", access, current);
  }
}

}  // namespace inic::tools
