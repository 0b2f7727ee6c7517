// RunProcess on Windows: CreateProcessW with the output caught in files. Our headers come first:
// <windows.h> defines macros with the same names as the platform layer's constants.
#ifdef _WIN32

#include <inic/platform/path_encoding.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

#include <windows.h>

#include <map>
#include <stdexcept>

namespace test {
namespace {

// The bytes the tests hold, as UTF-16: UTF-8, with each byte outside it as U+DC00 + byte, as
// the Linux side names files.
std::u16string WideOf(const std::string& bytes) {
  return inic::platform::DecodeSystemBytes(bytes);
}

const wchar_t* Api(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// One argument as the C runtime's command-line parser (CommandLineToArgvW) splits it again.
std::u16string Quoted(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
    return argument;
  }
  std::u16string out = u"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == u'\\') ++i, ++backslashes;
    if (i == argument.size()) {
      out.append(backslashes * 2, u'\\');  // doubled, so the closing quote stays a quote
      break;
    }
    if (argument[i] == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    out.push_back(argument[i]);
  }
  out.push_back(u'"');
  return out;
}

// The test's environment with the NAME=value entries of extra put in, as a block for
// CREATE_UNICODE_ENVIRONMENT.
std::u16string EnvironmentBlock(const std::vector<std::string>& extra) {
  std::map<std::u16string, std::u16string> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  for (auto* entry = reinterpret_cast<const char16_t*>(current);
       entry != nullptr && *entry != u'\0';) {
    const std::u16string text(entry);
    // Names that begin with "=" (the current directories of drives) keep their first "=".
    entries[text.substr(0, text.find(u'=', 1))] = text;
    entry += text.size() + 1;
  }
  if (current != nullptr) ::FreeEnvironmentStringsW(current);
  for (const std::string& setting : extra) {
    const std::u16string text = WideOf(setting);
    entries[text.substr(0, text.find(u'='))] = text;
  }
  std::u16string block;
  for (const auto& [name, text] : entries) block += text + u'\0';
  block.push_back(u'\0');
  return block;
}

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE Inheritable(const std::filesystem::path& file, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  const HANDLE handle = ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file.string());
  return handle;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd, const ProcessOptions& options) {
  const std::vector<std::string>& environment = options.environment;
  // Captured beside, not inside, cwd, so the run's own directory holds only what it made.
  ScratchDir capture;
  const auto out_path = capture / "stdout";
  const auto err_path = capture / "stderr";
  ProcessResult result;
  {
    OwnedHandle out(Inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS));
    OwnedHandle err(Inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS));
    OwnedHandle in(Inheritable("NUL", GENERIC_READ, OPEN_EXISTING));

    const std::u16string application =
        std::filesystem::absolute(std::filesystem::path(WideOf(program))).u16string();
    std::u16string command_line = Quoted(application);
    for (const std::string& argument : arguments) command_line += u" " + Quoted(WideOf(argument));
    std::u16string block = environment.empty() ? std::u16string() : EnvironmentBlock(environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(Api(application), reinterpret_cast<wchar_t*>(command_line.data()),
                          nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          block.empty() ? nullptr : block.data(), cwd.c_str(), &startup,
                          &process)) {
      throw std::runtime_error("cannot start " + program);
    }
    OwnedHandle thread(process.hThread);
    OwnedHandle child(process.hProcess);
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD status = 0;
    if (!::GetExitCodeProcess(child.get(), &status)) throw std::runtime_error("no exit status");
    result.status = static_cast<int>(status);
  }
  result.out = ReadBytes(out_path);
  result.err = ReadBytes(err_path);
  return result;
}

}  // namespace test

#endif  // _WIN32
