// inic-check [options] FILE...
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <inic/platform/error_text.h>
#include <inic/platform/file_identity.h>
#include <inic/platform/helper_threads.h>
#include <inic/platform/path_encoding.h>
#include <inic/platform/save_signals.h>
#include <inic/stg/stream_length_error.h>
#include <inic/tools/changed_marker.h>
#include <inic/tools/compiled_check.h>
#include <inic/tools/file_bytes.h>
#include <inic/tools/findings.h>
#include <inic/tools/plural_sets.h>
#include <inic/tools/reference_check.h>
#include <inic/tools/run_options.h>
#include <inic/tools/runs.h>
#include <inic/tools/text_check.h>

namespace inic::tools {
namespace {

constexpr const char* kHelp =
    "Usage: inic-check [OPTION]... FILE...\n"
    "  or:  inic-check [OPTION]... -o OUT FILE\n"
    "Reads each INI FILE as inic reads it and reports what a compile would drop, merge or\n"
    "change, as FILE:LINE:COLUMN: warning: MESSAGE [-WNAME]. A compiled file is validated.\n"
    "\n"
    "  --reference SOURCE      also compare each FILE with its source language file\n"
    "                          (INI text or compiled, as FILE may be too)\n"
    "  --previous-reference OLD\n"
    "                          with --reference, also report the keys whose source value\n"
    "                          changed from OLD to SOURCE [-Wsource-changed]\n"
    "  --locale L              with --reference, check plural sets (Files[few]) by the\n"
    "                          rules of locale L instead of the one FILE's name tells\n"
    "  --format LANG           with --reference, compare placeholders as msgfmt -c does\n"
    "                          for gettext's format flag LANG: c-format,\n"
    "                          python-brace-format, qt-format; repeated, each one given,\n"
    "                          and only those (default: c-format, python-brace-format)\n"
    "  -o, --output=OUT        with one FILE of INI text, also compile it into OUT as\n"
    "                          inic FILE OUT does, unless the exit status is not 0\n"
    "  --statistics            with --reference, print for each FILE on standard error\n"
    "                          its counts of translated, untranslated, empty, missing and\n"
    "                          extra keys, and of those marked ;inic-changed\n"
    "  -WNAME, -Wno-NAME       report, or do not report, the warning NAME\n"
    "  -Werror                 make every warning an error\n"
    "  -Werror=NAME            make the warning NAME an error\n"
    "  -q, --quiet             print no findings; only the exit status tells\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "Warnings:\n";

constexpr const char* kHelpEnd =
    "\n"
    "Exit status: 0 when nothing was reported or only warnings, 1 when an error was\n"
    "reported, 2 for a usage error or a file that cannot be read or written.\n"
    "See inic-check(1).\n";

// Returns the exit status for a usage error, so that a caller can report and return in one
// statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "inic-check: %s\nTry 'inic-check --help'.\n", message.c_str());
  return 2;
}

void PrintHelp() {
  std::fputs(kHelp, stdout);
  // Taking the list from the table keeps the help in step with the warnings; it needs the values
  // of Warning to run from 0 to kWarningCount - 1 without gaps.
  for (std::size_t i = 0; i < kWarningCount; ++i) {
    const WarningInfo& info = InfoOf(static_cast<Warning>(i));
    std::printf("  %-22s %s%s\n", std::string(info.name).c_str(), std::string(info.summary).c_str(),
                info.on_by_default ? "" : " (off by default)");
  }
  std::fputs(kHelpEnd, stdout);
}

// INI text of a size inic does not read is refused from its first bytes, before gigabytes of
// it are read.
bool TextOfReadableSize(std::uint64_t size, const unsigned char* head, std::size_t count,
                        std::string& reason) {
  if (size <= kMaxTextBytes || !LooksLikeText(head, count)) return true;
  reason = kTooLarge;
  return false;
}

// Reads a file to check: INI text that inic reads, or a compiled file of any size.
bool Read(const std::u16string& path, FileBytes& file) {
  std::string reason;
  if (ReadWholeFile(path, file, reason, TextOfReadableSize)) return true;
  std::fprintf(stderr, "inic-check: cannot read %s: %s\n", Shown(path).c_str(), reason.c_str());
  return false;
}

// A reference as --reference and --previous-reference name it, INI text or compiled.
struct Reference {
  // Set for INI text and left null for a compiled file. Declared before file, so it is destroyed
  // after the ComparedFile that was made from it.
  std::unique_ptr<CheckedText> text;
  std::unique_ptr<ComparedFile> file;
};

// A reference's text is parsed on a thread of its own while the files are read and checked, as
// nothing it holds is reported; a reference that is compiled is loaded at once, as its damage is.
struct PendingText {
  FileBytes bytes;
  std::string name;
  CheckedText* into = nullptr;
  const char16_t* path = nullptr;  // among the arguments, for the report of a failure
  std::exception_ptr failure;
};

bool LoadReference(const std::u16string& path, Reference& reference, PendingText& pending) {
  FileBytes bytes;
  if (!Read(path, bytes)) return false;
  const std::string name = Shown(path);
  if (!LooksLikeText(bytes.data(), bytes.size)) {
    std::string reason;
    auto document = LoadCompiled(bytes, reason);
    if (!document) {
      std::fprintf(stderr, "inic-check: cannot read %s: %s\n", name.c_str(), reason.c_str());
      return false;
    }
    reference.file = std::make_unique<ComparedFile>(std::move(document), name);
    return true;
  }
  reference.text = std::make_unique<CheckedText>();
  reference.file = std::make_unique<ComparedFile>(*reference.text, name);
  pending = PendingText{std::move(bytes), name, reference.text.get(), nullptr, nullptr};
  return true;
}

// Parses the pending texts, on helper threads where they start, the rest on the calling thread
// once Finish is called, which waits for all of them.
class ReferenceParses {
 public:
  explicit ReferenceParses(std::array<PendingText, 2>& texts) : texts_(texts) {
    unsigned count = 0;
    for (const PendingText& text : texts_) count += text.into != nullptr ? 1 : 0;
    if (count != 0) helpers_.emplace(count + 1, [this] { Work(); });
  }
  // Raises the first failure, with current set to its file's name.
  void Finish(const char16_t*& current) {
    if (!helpers_) return;
    Work();
    helpers_.reset();
    for (PendingText& text : texts_) {
      if (text.failure == nullptr) continue;
      current = text.path;
      std::rethrow_exception(text.failure);
    }
  }

 private:
  void Work() {
    for (std::size_t k = next_.fetch_add(1); k < texts_.size(); k = next_.fetch_add(1)) {
      PendingText& text = texts_[k];
      if (text.into == nullptr) continue;
      try {
        CheckText(std::move(text.bytes), text.name, nullptr, *text.into);
      } catch (...) {
        text.failure = std::current_exception();
      }
    }
  }

  std::array<PendingText, 2>& texts_;
  std::atomic<std::size_t> next_{0};
  std::optional<platform::HelperThreads> helpers_;
};

// What a run read, kept for the process's exit, which takes all its memory back at once:
// destroying it would free the documents' millions of strings one by one, for nothing anyone
// outside the process can tell. Held rather than lost, so that a leak checker finds it reachable;
// a later run in the same process (tests) releases the one before.
struct Kept {
  Reference source;
  Reference previous;
  std::unique_ptr<CheckedText> checked;
  std::unique_ptr<ComparedFile> translation;
};

void KeepUntilExit(Kept run) noexcept {
  static Kept* kept = nullptr;
  if (kept == nullptr) {
    // Never destroyed: a static would be destroyed at exit after all.
    kept = new (std::nothrow) Kept();
    if (kept == nullptr) return;  // destroyed with the caller's instead
  }
  *kept = std::move(run);
}

void PrintCounts(const std::string& name, const TranslationCounts& counts, std::uint64_t changed) {
  const std::string line =
      name + ": " + std::to_string(counts.translated) + " translated, " +
      std::to_string(counts.untranslated) + " untranslated, " + std::to_string(counts.empty) +
      " empty, " + std::to_string(counts.missing) + " missing, " + std::to_string(counts.extra) +
      " extra, " + std::to_string(changed) + " changed\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

// A name that cannot be put in the system's encoding is shown as UTF-8 instead.
std::string Shown(const std::u16string& name) {
  return platform::EncodeSystemBytes(name).value_or(Utf8(name));
}

namespace {

// Writes the compiled file of what the check loaded as inic writes it; the status to end with.
int Compile(CRaIniFile& document, const std::u16string& output,
            const std::vector<platform::UniqueHandle>& read) {
  // Saving over a file the run read would destroy it, through any name or link that leads to it.
  const platform::UniqueHandle target = platform::OpenFileIdentity(output.c_str());
  for (const platform::UniqueHandle& file : read) {
    if (file.valid() && platform::SameFile(file.get(), target.get())) {
      std::fprintf(stderr, "inic-check: cannot write %s: it is a file being checked\n",
                   Shown(output).c_str());
      return 2;
    }
  }
  try {
    document.SaveBinary(output.c_str());
  } catch (const kel::stg::stream_length_error& error) {
    // The save's error is the system's own code (errno), as inic reports it.
    char buffer[512];
    const char* reason = error.error_code() != 0
                             ? platform::FormatErrorText(error.error_code(), buffer, sizeof buffer)
                             : error.what();
    std::fprintf(stderr, "inic-check: cannot write %s: %s\n", Shown(output).c_str(), reason);
    return 2;
  }
  return 0;
}

// The run; current and access are kept on the name of the file being read or written, among the
// arguments (which outlive the run), for the report of a failure.
int Check(const std::vector<std::u16string>& arguments, const char16_t*& current,
          const char*& access) {
  WarningSettings settings;
  bool quiet = false;
  bool statistics = false;
  std::u16string reference;
  std::u16string previousReference;
  std::string locale;
  FormatLanguages formats{};
  bool formatsGiven = false;
  const char16_t* referenceName = nullptr;
  const char16_t* previousName = nullptr;
  std::u16string output;
  const char16_t* outputName = nullptr;
  std::vector<const std::u16string*> files;
  const std::optional<int> ended = ReadArguments(
      arguments, "inic-check", PrintHelp, files,
      [&](const std::string& text, std::size_t& i) -> std::optional<int> {
        const std::u16string& argument = arguments[i];
        if (text == "-q" || text == "--quiet") {
          quiet = true;
        } else if (text == "-o" || text == "--output") {
          if (++i == arguments.size() || arguments[i].empty()) return Usage(text + " needs a file");
          output = arguments[i];
          outputName = arguments[i].c_str();
        } else if (text.starts_with("--output=")) {
          output = argument.substr(9);
          outputName = argument.c_str() + 9;
          if (output.empty()) return Usage("--output needs a file");
        } else if (text == "--statistics") {
          statistics = true;
        } else if (text == "--reference" || text.starts_with("--reference=") ||
                   text == "--previous-reference" || text.starts_with("--previous-reference=")) {
          const bool previous = text.starts_with("--previous-reference");
          std::u16string& into = previous ? previousReference : reference;
          const char16_t*& intoName = previous ? previousName : referenceName;
          const std::size_t option = previous ? 20 : 11;
          if (text.size() == option) {
            if (++i == arguments.size()) return Usage(text + " needs a file");
            into = arguments[i];
            intoName = arguments[i].c_str();
          } else {
            into = argument.substr(option + 1);
            intoName = argument.c_str() + option + 1;
          }
        } else if (text == "--locale" || text.starts_with("--locale=")) {
          if (text.size() == 8 && ++i == arguments.size()) return Usage("--locale needs a locale");
          locale = text.size() == 8 ? Shown(arguments[i]) : text.substr(9);
          if (!IsLocaleName(locale)) {
            return Usage("--locale wants a locale such as pl or de_AT, not '" + locale + "'");
          }
        } else if (text == "--format" || text.starts_with("--format=")) {
          if (text.size() == 8 && ++i == arguments.size()) {
            return Usage("--format needs a language");
          }
          const std::string name = text.size() == 8 ? Shown(arguments[i]) : text.substr(9);
          const auto language = FormatLanguageNamed(name);
          if (!language) {
            return Usage("--format wants c-format, python-brace-format or qt-format, not '" + name +
                         "'");
          }
          formats[static_cast<std::size_t>(*language)] = true;
          formatsGiven = true;
        } else if (text.starts_with("-W")) {
          if (!settings.Apply(std::string_view(text).substr(2))) {
            return Usage("unknown warning option '" + text + "'");
          }
        } else {
          return Usage("unknown option '" + text + "'");
        }
        return std::nullopt;
      });
  if (ended) return *ended;
  if (files.empty()) return Usage("no file to check");
  if (!output.empty() && files.size() > 1) return Usage("-o compiles one FILE, not several");
  if (reference.empty() && statistics) return Usage("--statistics needs --reference");
  if (reference.empty() && !locale.empty()) return Usage("--locale needs --reference");
  if (reference.empty() && formatsGiven) return Usage("--format needs --reference");
  if (!formatsGiven) formats = kDefaultFormatLanguages;
  if (reference.empty() && !previousReference.empty()) {
    return Usage("--previous-reference needs --reference");
  }

  // A signal during the save leaves no temporary behind, as with inic.
  if (!output.empty()) platform::InstallSaveSignalHandlers();
  // Held from before the reads, so that the output is compared with the files that were read.
  std::vector<platform::UniqueHandle> identities;
  if (!output.empty()) {
    for (const std::u16string* path :
         {files[0], &std::as_const(reference), &std::as_const(previousReference)}) {
      if (!path->empty()) identities.push_back(platform::OpenFileIdentity(path->c_str()));
    }
  }
  int status = 0;
  // Diagnostics go where compilers and msgfmt put theirs, for build logs and editors.
  Reporter reporter(settings, stderr, quiet);
  Reference source;
  Reference previous;
  std::array<PendingText, 2> pending;
  current = referenceName;
  if (!reference.empty() && !LoadReference(reference, source, pending[0])) return 2;
  current = previousName;
  if (!previousReference.empty() && !LoadReference(previousReference, previous, pending[1])) {
    return 2;
  }
  // A failure names the file as the arguments do, which outlive the run.
  pending[0].path = referenceName;
  pending[1].path = previousName;
  ReferenceParses parses(pending);
  std::unique_ptr<CheckedText> checked;
  std::unique_ptr<ComparedFile> translation;
  for (const std::u16string* file : files) {
    const std::u16string& path = *file;
    current = path.c_str();
    FileBytes bytes;
    if (!Read(path, bytes)) {
      status = 2;
      continue;
    }
    const std::string name = Shown(path);
    // An empty file is checked as any other; it compiles to nothing.
    if (!output.empty() && bytes.size != 0 && !LooksLikeText(bytes.data(), bytes.size)) {
      return Usage(name + " is a compiled file; -o compiles INI text");
    }
    translation.reset();
    checked.reset();
    std::uint64_t changed = 0;  // keys marked ;inic-changed
    if (!LooksLikeText(bytes.data(), bytes.size)) {
      CheckCompiled(bytes, name, reporter);
      std::string reason;
      // A damaged file has had its error; there is nothing to compare.
      if (auto document = source.file ? LoadCompiled(bytes, reason) : nullptr) {
        translation = std::make_unique<ComparedFile>(std::move(document), name);
      }
    } else {
      checked = std::make_unique<CheckedText>();
      CheckText(std::move(bytes), name, &reporter, *checked);
      changed = ReportChangedKeys(*checked, name, reporter);
      if (source.file) translation = std::make_unique<ComparedFile>(*checked, name);
    }
    if (translation) {
      parses.Finish(current);
      const TranslationCounts counts = CompareWithReference(
          *translation, *source.file, previous.file.get(), locale, formats, reporter);
      // A file's findings come before its counts and before what is said about the next file.
      reporter.Flush();
      if (statistics) PrintCounts(name, counts, changed);
    }
    reporter.Flush();
  }
  std::fflush(stderr);
  parses.Finish(current);
  if (status == 0 && reporter.errors() == 0 && !output.empty() && checked && checked->opens) {
    access = "write";
    current = outputName;
    status = Compile(checked->document, output, identities);
  }
  KeepUntilExit(
      {std::move(source), std::move(previous), std::move(checked), std::move(translation)});
  if (status != 0) return status;
  return reporter.errors() != 0 ? 1 : 0;
}

}  // namespace

int CheckRun(const std::vector<std::u16string>& arguments) {
  return RunReportingFailure("inic-check", [&](const char16_t*& current, const char*& access) {
    return Check(arguments, current, access);
  });
}

}  // namespace inic::tools
