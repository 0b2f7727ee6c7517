#include <inic/driver/compile_run.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include <inic/ini/ini_file.h>
#include <inic/platform/console.h>
#include <inic/platform/error_text.h>
#include <inic/platform/file_identity.h>
#include <inic/platform/shell_path.h>
#include <inic/stg/stream_length_error.h>

namespace inic {
namespace {

// A path buffer of the platform's size, zero-filled.
std::vector<char16_t> PathBuffer() {
  return std::vector<char16_t>(platform::kPathCapacity, u'\0');
}

// Keeps the document of a finished run for the process's exit, which takes all its memory back
// at once: destroying it would free its million strings one by one, for nothing anyone outside
// the process can tell. Held here rather than lost, so that a leak checker finds it reachable;
// a later run in the same process (tests) releases the one before.
void KeepUntilExit(std::unique_ptr<CRaIniFile> document) noexcept {
  static std::unique_ptr<CRaIniFile>* kept = nullptr;
  if (kept == nullptr) {
    // Never destroyed: a static unique_ptr would destroy the document at exit after all.
    kept = new (std::nothrow) std::unique_ptr<CRaIniFile>();
    if (kept == nullptr) return;  // destroyed with the caller's pointer instead
  }
  *kept = std::move(document);
}

// Why a transfer fell short, in words; buffer (size bytes) holds them when they are not a
// constant.
const char* TransferFailureText(const kel::stg::stream_length_error& error, char* buffer,
                                std::size_t size) noexcept {
  return error.error_code() != 0 ? platform::FormatErrorText(error.error_code(), buffer, size)
                                 : error.what();
}

// The reason of the exception being handled, without allocating.
const char* CurrentReason(char* buffer, std::size_t size) noexcept {
  try {
    throw;
  } catch (const kel::stg::stream_length_error& error) {
    return TransferFailureText(error, buffer, size);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::length_error&) {
    return "too large to hold in memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unexpected error";
  }
}

}  // namespace

int ReportFailure(const char* access, platform::LinePiece path) noexcept {
  char buffer[512];
  const char* reason = CurrentReason(buffer, sizeof buffer);
  platform::WriteErrorLine({"inic: cannot ", access, " ", path, ": ", reason});
  return 1;
}

int CompileRun(const std::vector<std::u16string>& arguments) noexcept {
  if (arguments.size() <= 2) return 0;

  // What the run was doing, for the report of a failure.
  const char* access = "read";
  const char16_t* path = arguments[1].c_str();
  // Outside the guard, so that a failure can still name them.
  std::vector<char16_t> input;
  std::vector<char16_t> output;
  bool committed = false;
  try {
    input = PathBuffer();
    output = PathBuffer();
    {
      std::vector<char16_t> directory = PathBuffer();
      platform::GetCurrentDirectoryW(static_cast<std::uint32_t>(directory.size()),
                                     directory.data());
      // A combined path that does not fit comes back empty; it would name no file or the wrong
      // one.
      if (platform::PathCombineW(input.data(), directory.data(), arguments[1].c_str()) == nullptr) {
        platform::WriteErrorLine({"inic: cannot read ", arguments[1].c_str(), ": path too long"});
        return 1;
      }
      if (platform::PathCombineW(output.data(), directory.data(), arguments[2].c_str()) ==
          nullptr) {
        platform::WriteErrorLine({"inic: cannot write ", arguments[2].c_str(), ": path too long"});
        return 1;
      }
    }

    {
      // Released before a failure is reported: its message needs no room the document holds.
      auto document = std::make_unique<CRaIniFile>();
      path = input.data();
      // Held from before the load, so that the output is compared with the file that was read.
      const platform::UniqueHandle source = platform::OpenFileIdentity(input.data());
      if (!document->Open(input.data())) {
        document.reset();
        platform::wprintf(u"Failed on open file %s.\n", input.data());
        return 0;
      }
      access = "write";
      path = output.data();
      // Saving over the source would destroy it, through any name or link that leads to it.
      if (source.valid() &&
          platform::SameFile(source.get(), platform::OpenFileIdentity(output.data()).get())) {
        document.reset();
        platform::WriteErrorLine({"inic: cannot write ", output.data(), ": it is the input file"});
        return 1;
      }
      document->SaveBinary(output.data());
      committed = true;
      KeepUntilExit(std::move(document));
    }
    // Written and flushed before the status is returned; nothing is left to do after it but to
    // end the process.
    platform::wprintf(u"Compiled from %s \n\t to %s.\n", input.data(), output.data());
    return 0;
  } catch (...) {
    // The compiled file is in place: the run did its work.
    if (committed) return 0;
    return ReportFailure(access, path);
  }
}

}  // namespace inic
