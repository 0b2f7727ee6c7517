// inic-check [options] FILE...
#include <cstdio>
#include <memory>
#include <string>

#include "inic_version.h"
#include "platform/path_encoding.h"
#include "tools/compiled_check.h"
#include "tools/findings.h"
#include "tools/runs.h"
#include "tools/text_check.h"

namespace inic::tools {
namespace {

constexpr const char* kHelp =
    "Usage: inic-check [OPTION]... FILE...\n"
    "Reads each INI FILE as inic reads it and reports what a compile would drop, merge or\n"
    "change, as FILE:LINE:COLUMN: warning: MESSAGE [-WNAME]. A compiled file is validated.\n"
    "\n"
    "  --reference SOURCE.ini  also compare each FILE with its source language file\n"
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
    "reported, 2 for a usage error or a file that cannot be read.\n"
    "See inic-check(1).\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "inic-check: %s\nTry 'inic-check --help'.\n", message.c_str());
  return 2;
}

void PrintHelp() {
  std::fputs(kHelp, stdout);
  for (std::size_t i = 0; i < kWarningCount; ++i) {
    const WarningInfo& info = InfoOf(static_cast<Warning>(i));
    std::printf("  %-22s %s\n", std::string(info.name).c_str(), std::string(info.summary).c_str());
  }
  std::fputs(kHelpEnd, stdout);
}

bool Read(const std::u16string& path, FileBytes& file) {
  std::string reason;
  if (ReadWholeFile(path, file, reason)) return true;
  std::fprintf(stderr, "inic-check: cannot read %s: %s\n", Shown(path).c_str(), reason.c_str());
  return false;
}

}  // namespace

std::string Shown(const std::u16string& name) {
  return platform::EncodeSystemBytes(name).value_or(Utf8(name));
}

int CheckRun(const std::vector<std::u16string>& arguments) {
  WarningSettings settings;
  bool quiet = false;
  std::u16string reference;
  std::vector<std::u16string> files;
  bool options = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    const std::string text = Shown(argument);
    if (!options || text.empty() || text[0] != '-' || text == "-") {
      files.push_back(argument);
    } else if (text == "--") {
      options = false;
    } else if (text == "-h" || text == "--help") {
      PrintHelp();
      return 0;
    } else if (text == "--version") {
      std::printf("inic-check %s\n", INIC_VERSION);
      return 0;
    } else if (text == "-q" || text == "--quiet") {
      quiet = true;
    } else if (text == "--reference" || text.starts_with("--reference=")) {
      if (text == "--reference") {
        if (++i == arguments.size()) return Usage("--reference needs a file");
        reference = arguments[i];
      } else {
        reference = argument.substr(12);
      }
    } else if (text.starts_with("-W")) {
      if (!settings.Apply(std::string_view(text).substr(2))) {
        return Usage("unknown warning option '" + text + "'");
      }
    } else {
      return Usage("unknown option '" + text + "'");
    }
  }
  if (files.empty()) return Usage("no file to check");

  int status = 0;
  Reporter reporter(settings, stdout, quiet);
  std::unique_ptr<CheckedText> source;
  if (!reference.empty()) {
    FileBytes bytes;
    if (!Read(reference, bytes)) return 2;
    source = std::make_unique<CheckedText>();
    CheckText(std::move(bytes), Shown(reference), nullptr, *source);
  }
  for (const std::u16string& path : files) {
    FileBytes bytes;
    if (!Read(path, bytes)) {
      status = 2;
      continue;
    }
    const std::string name = Shown(path);
    if (LooksCompiled(path, bytes.data(), bytes.size)) {
      CheckCompiled(bytes, name, reporter);
      continue;
    }
    auto checked = std::make_unique<CheckedText>();
    CheckText(std::move(bytes), name, &reporter, *checked);
    if (source) CompareWithReference(*checked, name, *source, Shown(reference), reporter);
  }
  std::fflush(stdout);
  if (status != 0) return status;
  return reporter.errors() != 0 ? 1 : 0;
}

}  // namespace inic::tools
