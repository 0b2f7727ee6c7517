// inic-dump [options] FILE.bin
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/inic_version.h>
#include <inic/platform/file_identity.h>
#include <inic/tools/compiled_check.h>
#include <inic/tools/dump.h>
#include <inic/tools/file_bytes.h>
#include <inic/tools/findings.h>
#include <inic/tools/runs.h>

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

// Returns the exit status for a usage error, so that the option loop can report and leave in one
// statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "inic-dump: %s\nTry 'inic-dump --help'.\n", message.c_str());
  return 2;
}

void Write(std::FILE* out, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// What the options ask for.
struct DumpOptions {
  std::u16string input;
  std::u16string output;
  const char16_t* inputName = nullptr;   // input, among the arguments
  const char16_t* outputName = nullptr;  // output, among the arguments
  bool utf8 = false;
  bool stats = false;
  bool quiet = false;
  bool haveSection = false;
  bool get = false;
  std::u16string section;
  std::u16string key;
};

// Reads the arguments into options; a status to end the run with when they are a request for
// help or the version, or a usage error.
std::optional<int> ParseArguments(const std::vector<std::u16string>& arguments,
                                  DumpOptions& options) {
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
      if (!value(options.output) || options.output.empty()) return Usage(text + " needs a file");
      options.outputName = arguments[i].c_str();
    } else if (text == "--encoding") {
      std::u16string name;
      if (!value(name)) return Usage("--encoding needs utf-16le or utf-8");
      if (name == u"utf-8" || name == u"UTF-8") {
        options.utf8 = true;
      } else if (name == u"utf-16le" || name == u"UTF-16LE") {
        options.utf8 = false;
      } else {
        return Usage("unknown encoding '" + Shown(name) + "' (utf-16le or utf-8)");
      }
    } else if (text == "--section") {
      if (!value(options.section)) return Usage("--section needs a name");
      options.haveSection = true;
    } else if (text == "--get") {
      if (!value(options.section) || !value(options.key)) {
        return Usage("--get needs a section and a key");
      }
      options.get = true;
    } else if (text == "--stats") {
      options.stats = true;
    } else if (text == "-q" || text == "--quiet") {
      options.quiet = true;
    } else if (text.starts_with("-") && text != "-") {
      return Usage("unknown option '" + text + "'");
    } else if (options.input.empty()) {
      options.input = arguments[i];
      options.inputName = arguments[i].c_str();
    } else {
      return Usage("one compiled file at a time");
    }
  }
  if (options.input.empty()) {
    // Mostly an argument short after --get, which then took the file for the key.
    if (options.get) {
      return Usage("no compiled file after --get " + Shown(options.section) + " " +
                   Shown(options.key) + " (--get takes a section and a key, then the file)");
    }
    return Usage("no compiled file given");
  }
  if (options.stats && options.get) return Usage("--stats and --get cannot be combined");
  return std::nullopt;
}

// The compiled file at input, validated and loaded; null, said on standard error with the status
// to end with, when it cannot be read, is text or is damaged. end and size are set to where its
// last record ends and how many bytes it has.
std::unique_ptr<CRaIniFile> ReadCompiled(const std::u16string& input, std::size_t& end,
                                         std::uint64_t& size, int& status) {
  const std::string name = Shown(input);
  FileBytes file;
  std::string reason;
  if (!ReadWholeFile(input, file, reason)) {
    std::fprintf(stderr, "inic-dump: cannot read %s: %s\n", name.c_str(), reason.c_str());
    status = 2;
    return nullptr;
  }
  ValidatedLoad load = ValidateAndLoad(file);
  if (!load.document) status = 1;  // damaged, or text
  if (!load.valid) {
    if (LooksLikeText(file.data(), file.size)) {
      std::fprintf(stderr, "inic-dump: %s: INI text, not a compiled file; inic compiles it\n",
                   name.c_str());
    } else {
      std::fprintf(stderr, "inic-dump: %s: damaged: %s\n", name.c_str(), load.error.c_str());
    }
    return nullptr;
  }
  if (!load.document) {
    std::fprintf(stderr, "inic-dump: %s: damaged\n", name.c_str());
    return nullptr;
  }
  end = load.end;
  size = file.size;
  return std::move(load.document);
}

// --get: the value of the key on standard output.
int PrintValue(const CRaIniFile& document, const DumpOptions& options, const std::string& name) {
  const IniSection* found = document.FindSection(options.section.c_str());
  const std::int32_t index =
      found != nullptr ? found->keys.Find(std::u16string_view(options.key)) : -1;
  if (index < 0) {
    if (found == nullptr) {
      std::fprintf(stderr, "inic-dump: %s: no section %s\n", name.c_str(),
                   Quoted(options.section).c_str());
    } else {
      std::fprintf(stderr, "inic-dump: %s: no key %s in section %s\n", name.c_str(),
                   Quoted(options.key).c_str(), Quoted(options.section).c_str());
    }
    return 1;
  }
  Write(stdout, ConsoleText(found->keys.At(static_cast<std::uint32_t>(index)).value) + "\n");
  return 0;
}

// The INI text of the document, or of the one section --section names; false, said on standard
// error, when there is no such section.
bool DocumentText(const CRaIniFile& document, const DumpOptions& options, const std::string& name,
                  std::u16string& text) {
  if (!options.haveSection) {
    document.ToText(text, nullptr);
    return true;
  }
  const IniSection* found = document.FindSection(options.section.c_str());
  if (found == nullptr) {
    std::fprintf(stderr, "inic-dump: %s: no section %s\n", name.c_str(),
                 Quoted(options.section).c_str());
    return false;
  }
  text = u"[" + options.section + u"]\r\n";
  document.AppendKeys(text, found);
  return true;
}

// What the text cannot carry of the whole document, and the bytes it leaves out.
void WarnOfLosses(const SectionMap& sections, const DumpOptions& options, const std::string& name,
                  std::size_t end, std::uint64_t size) {
  std::vector<std::string> problems =
      RoundTripProblems(sections, options.utf8 && !options.output.empty());
  if (end < size) {
    problems.push_back(std::to_string(size - end) +
                       " bytes after the last record are not part of the text");
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "inic-dump: %s: warning: %s\n", name.c_str(), problem.c_str());
  }
}

// Whether path names the input file (source, held open since before the read).
bool IsTheInput(const platform::UniqueHandle& source, const std::u16string& path) {
  return source.valid() &&
         platform::SameFile(source.get(), platform::OpenFileIdentity(path.c_str()).get());
}

// -o: the text to the output file.
int WriteOutput(const std::u16string& text, const DumpOptions& options) {
  const std::string bytes = IniFileBytes(text, options.utf8);
  std::string reason;
  if (!WriteWholeFile(options.output, bytes.data(), bytes.size(), reason)) {
    std::fprintf(stderr, "inic-dump: cannot write %s: %s\n", Shown(options.output).c_str(),
                 reason.c_str());
    return 2;
  }
  return 0;
}

// The run; current and access are kept on the name of the file being read or written, among the
// arguments (which outlive the run), for the report of a failure.
int Dump(const std::vector<std::u16string>& arguments, const char16_t*& current,
         const char*& access) {
  DumpOptions options;
  if (const std::optional<int> status = ParseArguments(arguments, options)) return *status;
  current = options.inputName;
  const std::string name = Shown(options.input);

  // Held from before the read, so that the output is compared with the file that was read.
  const platform::UniqueHandle source = platform::OpenFileIdentity(options.input.c_str());
  std::size_t end = 0;
  std::uint64_t size = 0;
  int status = 0;
  const std::unique_ptr<CRaIniFile> document = ReadCompiled(options.input, end, size, status);
  if (!document) return status;
  const SectionMap& sections = document->Sections();

  if (options.stats) {
    Write(stdout, Statistics(sections, size));
    return 0;
  }
  if (options.get) return PrintValue(*document, options, name);
  std::u16string text;
  if (!DocumentText(*document, options, name, text)) return 1;
  if (!options.quiet && !options.haveSection) WarnOfLosses(sections, options, name, end, size);
  if (options.output.empty()) {
    Write(stdout, ConsoleText(text));
    std::fflush(stdout);
    return 0;
  }
  if (IsTheInput(source, options.output)) {
    std::fprintf(stderr, "inic-dump: cannot write %s: it is the input file\n",
                 Shown(options.output).c_str());
    return 2;
  }
  current = options.outputName;
  access = "write";
  return WriteOutput(text, options);
}

}  // namespace

int DumpRun(const std::vector<std::u16string>& arguments) {
  return RunReportingFailure("inic-dump", [&](const char16_t*& current, const char*& access) {
    return Dump(arguments, current, access);
  });
}

}  // namespace inic::tools
