#include "driver/compile_run.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>

#include "ini/ini_file.h"
#include "platform/console.h"
#include "platform/error_text.h"
#include "platform/shell_path.h"
#include "stg/stream_length_error.h"

namespace inic {
namespace {

// A path buffer of the platform's size, zero-filled.
std::vector<char16_t> PathBuffer() {
  return std::vector<char16_t>(platform::kPathCapacity, u'\0');
}

// Reports, on standard error, why the run could not read or write path.
int Fail(const char* access, const char16_t* path, const char* reason) {
  platform::ewprintf(u"inic: cannot %hs %s: %hs\n", access, path, reason);
  return 1;
}

// Runs step; on an exception reports it against path and returns false.
template <typename Step>
bool Guarded(const char* access, const char16_t* path, Step step) {
  try {
    step();
    return true;
  } catch (const kel::stg::stream_length_error& error) {
    char text[256];
    Fail(access, path,
         error.error_code() != 0 ? platform::FormatErrorText(error.error_code(), text, sizeof text)
                                 : "stream length error");
  } catch (const std::bad_alloc&) {
    Fail(access, path, "out of memory");
  } catch (const std::length_error&) {
    Fail(access, path, "too large to hold in memory");
  } catch (const std::exception& error) {
    Fail(access, path, error.what());
  } catch (...) {
    Fail(access, path, "unexpected error");
  }
  return false;
}

}  // namespace

int CompileRun(const std::vector<std::u16string>& arguments) {
  if (arguments.size() <= 2) return 0;

  std::vector<char16_t> directory = PathBuffer();
  platform::GetCurrentDirectoryW(static_cast<std::uint32_t>(directory.size()), directory.data());
  std::vector<char16_t> input = PathBuffer();
  std::vector<char16_t> output = PathBuffer();
  // A combined path that does not fit comes back empty; it would name no file or the wrong one.
  if (platform::PathCombineW(input.data(), directory.data(), arguments[1].c_str()) == nullptr) {
    return Fail("read", arguments[1].c_str(), "path too long");
  }
  if (platform::PathCombineW(output.data(), directory.data(), arguments[2].c_str()) == nullptr) {
    return Fail("write", arguments[2].c_str(), "path too long");
  }

  CRaIniFile document;
  bool opened = false;
  if (!Guarded("read", input.data(), [&] { opened = document.Open(input.data()); })) return 1;
  if (!opened) {
    platform::wprintf(u"Failed on open file %s.\n", input.data());
    return 0;
  }
  if (!Guarded("write", output.data(), [&] { document.SaveBinary(output.data()); })) return 1;
  platform::wprintf(u"Compiled from %s \n\t to %s.\n", input.data(), output.data());
  return 0;
}

}  // namespace inic
