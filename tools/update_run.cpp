// inic-update [options] SOURCE TRANSLATION
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <inic/platform/file_api.h>
#include <inic/platform/file_identity.h>
#include <inic/tools/compiled_check.h>
#include <inic/tools/file_bytes.h>
#include <inic/tools/run_options.h>
#include <inic/tools/runs.h>
#include <inic/tools/update.h>

namespace inic::tools {
namespace {

constexpr const char* kHelp =
    "Usage: inic-update [OPTION]... SOURCE TRANSLATION\n"
    "Brings the INI file TRANSLATION up to date with its source language file SOURCE: the\n"
    "source's sections and keys in the source's order, every translated value kept, each key\n"
    "the source gained added with an empty value, and the keys it no longer has moved to\n"
    "TRANSLATION.obsolete. Comments and blank lines go with the key or section they precede;\n"
    "the encoding, byte order mark and line ends are kept. TRANSLATION is replaced only once\n"
    "the new file is complete, and not at all when it is already up to date.\n"
    "\n"
    "  --previous-reference OLD\n"
    "                          also put the line ;inic-changed before each translated key\n"
    "                          whose source value changed from OLD to SOURCE\n"
    "  -o, --output FILE       write FILE (and FILE.obsolete) instead of TRANSLATION\n"
    "  -v, --verbose           print on standard error the counts of keys added, moved to\n"
    "                          the .obsolete file and marked\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "SOURCE and OLD may be INI text or compiled files. inic-check counts the keys marked\n"
    "\";inic-changed\" and names them [-Wsource-changed] until the line is removed.\n"
    "\n"
    "Exit status: 0 when done, 1 for a translation that cannot be rewritten faithfully (nothing\n"
    "is written), 2 for a usage error or a file that cannot be read or written.\n"
    "See inic-update(1).\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "inic-update: %s\nTry 'inic-update --help'.\n", message.c_str());
  return 2;
}

bool Read(const std::u16string& path, FileBytes& file) {
  std::string reason;
  if (!ReadWholeFile(path, file, reason)) {
    std::fprintf(stderr, "inic-update: cannot read %s: %s\n", Shown(path).c_str(), reason.c_str());
    return false;
  }
  if (file.size > kMaxTextBytes && LooksLikeText(file.data(), file.size)) {
    std::fprintf(stderr, "inic-update: cannot read %s: File too large (4 GiB or more)\n",
                 Shown(path).c_str());
    return false;
  }
  return true;
}

// A source as SOURCE and OLD name it, INI text or compiled.
struct Source {
  std::unique_ptr<CRaIniFile> document = std::make_unique<CRaIniFile>();
  bool compiled = false;  // whose names may be given twice
  const SectionMap& Sections() const { return document->Sections(); }
};

// How the lines of the text in bytes end: "\r\n", "\n", "\r", or empty when none does.
std::u16string FirstLineEnd(const FileBytes& bytes) {
  const std::string_view mark = MarkOf(bytes.data(), bytes.size);
  const std::size_t step = mark.size() == 2 ? 2 : 1;
  const auto unit = [&](std::size_t at) {
    return step == 2 ? static_cast<char16_t>(bytes.data()[at] | bytes.data()[at + 1] << 8)
                     : static_cast<char16_t>(bytes.data()[at]);
  };
  for (std::size_t at = mark.size(); at + step <= bytes.size; at += step) {
    if (unit(at) == u'\n') return u"\n";
    if (unit(at) == u'\r') {
      return at + 2 * step <= bytes.size && unit(at + step) == u'\n' ? u"\r\n" : u"\r";
    }
  }
  return {};
}

// Text is loaded by the library's own load, the way inic reads it, on as many threads as it
// gains from; lineEnd, when given, is set to how its lines end.
bool LoadSource(const std::u16string& path, Source& source, std::u16string* lineEnd) {
  FileBytes bytes;
  if (!Read(path, bytes)) return false;
  if (!LooksLikeText(bytes.data(), bytes.size)) {
    std::string reason;
    source.document = LoadCompiled(bytes, reason);
    source.compiled = true;
    if (source.document) return true;
    std::fprintf(stderr, "inic-update: cannot read %s: %s\n", Shown(path).c_str(), reason.c_str());
    return false;
  }
  if (lineEnd != nullptr) *lineEnd = FirstLineEnd(bytes);
  bytes = FileBytes();
  // Only a file that holds no text fails to open once it has been read.
  if (source.document->Open(path.c_str())) return true;
  std::fprintf(stderr, "inic-update: cannot read %s: it holds no text\n", Shown(path).c_str());
  return false;
}

bool SameFile(const platform::UniqueHandle& file, const std::u16string& path) {
  return file.valid() &&
         platform::SameFile(file.get(), platform::OpenFileIdentity(path.c_str()).get());
}

// The bytes that TRANSLATION.obsolete is to hold: what it holds, and the keys moved out after it;
// a new file begins with the translation's byte order mark. False when it cannot be read or is in
// another encoding, said on standard error with the status to end with.
bool ObsoleteBytes(const std::u16string& path, const UpdatedTranslation& updated,
                   const std::string& translationName, std::string& bytes, int& status) {
  FileBytes existing;
  std::string reason;
  if (platform::PathFileExistsW(path.c_str()) && !ReadWholeFile(path, existing, reason)) {
    std::fprintf(stderr, "inic-update: cannot read %s: %s\n", Shown(path).c_str(), reason.c_str());
    status = 2;
    return false;
  }
  if (existing.size == 0) {
    bytes = updated.mark + updated.obsolete;
    return true;
  }
  const std::string_view old(reinterpret_cast<const char*>(existing.data()), existing.size);
  if (MarkOf(existing.data(), existing.size) != updated.mark) {
    std::fprintf(stderr, "inic-update: cannot update %s: %s is in another encoding\n",
                 translationName.c_str(), Shown(path).c_str());
    status = 1;
    return false;
  }
  bytes.reserve(old.size() + updated.line_end.size() + updated.obsolete.size());
  bytes = old;
  if (!EndsWithLineEnd(old, updated.mark)) bytes += updated.line_end;
  bytes += updated.obsolete;
  return true;
}

bool Write(const std::u16string& path, const std::string& bytes) {
  std::string reason;
  if (WriteWholeFile(path, bytes.data(), bytes.size(), reason)) return true;
  std::fprintf(stderr, "inic-update: cannot write %s: %s\n", Shown(path).c_str(), reason.c_str());
  return false;
}

// The run; current and access are kept on the name of the file being read or written, among the
// arguments (which outlive the run), for the report of a failure.
int Update(const std::vector<std::u16string>& arguments, const char16_t*& current,
           const char*& access) {
  const std::u16string* previousPath = nullptr;
  const std::u16string* output = nullptr;
  std::u16string previousInline;
  std::vector<const std::u16string*> files;
  bool verbose = false;
  const std::optional<int> ended = ReadArguments(
      arguments, "inic-update", [] { std::fputs(kHelp, stdout); }, files,
      [&](const std::string& text, std::size_t& i) -> std::optional<int> {
        if (text == "-v" || text == "--verbose") {
          verbose = true;
        } else if (text == "-o" || text == "--output") {
          if (++i == arguments.size() || arguments[i].empty()) return Usage(text + " needs a file");
          output = &arguments[i];
        } else if (text == "--previous-reference") {
          if (++i == arguments.size()) return Usage(text + " needs a file");
          previousPath = &arguments[i];
        } else if (text.starts_with("--previous-reference=")) {
          previousInline = arguments[i].substr(21);
          previousPath = &previousInline;
        } else {
          return Usage("unknown option '" + text + "'");
        }
        return std::nullopt;
      });
  if (ended) return *ended;
  if (files.size() < 2)
    return Usage(files.empty() ? "no source and translation given" : "no translation given");
  if (files.size() > 2) return Usage("one source and one translation at a time");
  const std::u16string& sourcePath = *files[0];
  const std::u16string& translationPath = *files[1];
  const std::u16string& target = output != nullptr ? *output : translationPath;
  const std::string translationName = Shown(translationPath);

  // Held from before the reads, so that the output is compared with the files that were read.
  const platform::UniqueHandle sourceFile = platform::OpenFileIdentity(sourcePath.c_str());
  const platform::UniqueHandle previousFile =
      previousPath != nullptr ? platform::OpenFileIdentity(previousPath->c_str())
                              : platform::UniqueHandle();
  Source source;
  Source previous;
  std::u16string sourceLineEnd;
  current = sourcePath.c_str();
  if (!LoadSource(sourcePath, source, &sourceLineEnd)) return 2;
  current = previousPath != nullptr ? previousPath->c_str() : nullptr;
  if (previousPath != nullptr && !LoadSource(*previousPath, previous, nullptr)) return 2;
  current = translationPath.c_str();
  FileBytes translation;
  if (!Read(translationPath, translation)) return 2;
  // An empty translation is a language begun, not a compiled file.
  if (translation.size != 0 && !LooksLikeText(translation.data(), translation.size)) {
    std::fprintf(stderr, "inic-update: %s: a compiled file; inic-update rewrites INI text\n",
                 translationName.c_str());
    return 1;
  }

  UpdatedTranslation updated;
  std::string error;
  if (!UpdateTranslation(translation, source.Sections(), source.compiled,
                         previousPath != nullptr ? &previous.Sections() : nullptr, sourceLineEnd,
                         updated, error)) {
    std::fprintf(stderr, "inic-update: cannot update %s: %s\n", translationName.c_str(),
                 error.c_str());
    return 1;
  }
  for (const platform::UniqueHandle* file : {&sourceFile, &previousFile}) {
    if (SameFile(*file, target)) {
      std::fprintf(stderr, "inic-update: cannot write %s: it is the %s file\n",
                   Shown(target).c_str(), file == &sourceFile ? "source" : "previous reference");
      return 2;
    }
  }

  // The keys moved out are kept before the translation loses them.
  const std::u16string obsoletePath = target + u".obsolete";
  access = "write";
  if (!updated.obsolete.empty()) {
    current = obsoletePath.c_str();
    std::string bytes;
    int status = 0;
    if (!ObsoleteBytes(obsoletePath, updated, translationName, bytes, status)) return status;
    if (!Write(obsoletePath, bytes)) return 2;
  }
  current = target.c_str();
  const bool unchanged =
      output == nullptr && std::string_view(reinterpret_cast<const char*>(translation.data()),
                                            translation.size) == updated.text;
  translation = FileBytes();
  if (!unchanged && !Write(target, updated.text)) return 2;
  if (verbose) {
    std::fprintf(stderr, "%s: %llu added, %llu moved to %s, %llu marked ;inic-changed\n",
                 Shown(target).c_str(), static_cast<unsigned long long>(updated.added),
                 static_cast<unsigned long long>(updated.moved), Shown(obsoletePath).c_str(),
                 static_cast<unsigned long long>(updated.marked));
  }
  return 0;
}

}  // namespace

int UpdateRun(const std::vector<std::u16string>& arguments) {
  return RunReportingFailure("inic-update", [&](const char16_t*& current, const char*& access) {
    return Update(arguments, current, access);
  });
}

}  // namespace inic::tools
