// Formatted console output on Windows. Our headers come first: <windows.h> defines macros with
// the same names as our constants.
//
// On a console the text goes out as UTF-16 through WriteConsoleW, so every character shows
// whatever the console's code page. Redirected to a file or a pipe it goes out as UTF-8, the one
// byte encoding that loses nothing, through the C runtime's stream: in its default text mode each
// line feed becomes CR LF there, as every Windows console program's output does.
#include "platform/console.h"
#include "platform/path_encoding.h"
#include "platform/win32/win32_support.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

namespace platform {
namespace {

void AppendDecimal(std::u16string& out, int value) {
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%d", value);
  for (int i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(digits[i]));
}

// The formats are ours, not the C runtime's: its wide %s means different things in different
// runtimes, and %hs must be read as UTF-8.
std::u16string Format(const char16_t* format, std::va_list args) {
  std::u16string out;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
    } else if (p[1] == u'%') {
      out.push_back(u'%');
      ++p;
    } else if (p[1] == u's') {
      const char16_t* text = va_arg(args, const char16_t*);
      out += text != nullptr ? text : u"(null)";
      ++p;
    } else if (p[1] == u'h' && p[2] == u's') {
      const char* text = va_arg(args, const char*);
      out += DecodeSystemBytes(text != nullptr ? text : "(null)");
      p += 2;
    } else if (p[1] == u'd') {
      AppendDecimal(out, va_arg(args, int));
      ++p;
    } else {
      out.push_back(u'%');  // not a directive of ours: printed as it stands
    }
  }
  return out;
}

// The UTF-8 bytes of text; a lone surrogate U+DC80..U+DCFF (a byte of a %hs string that was not
// UTF-8) becomes its byte again, any other one U+FFFD rather than losing the whole message.
std::string Utf8Bytes(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF && !(unit >= 0xDC80 && unit <= 0xDCFF)) {
      text[i] = u'\uFFFD';
    }
  }
  return EncodeSystemBytes(text).value_or(std::string());
}

bool WriteToConsole(HANDLE console, const std::u16string& text) {
  for (std::size_t done = 0; done < text.size();) {
    // Console writes are limited in size; a part of 8192 units is safe on every version.
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(console, win32::Wide(text.data() + done), part, &written, nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

int Print(std::FILE* stream, const char16_t* format, std::va_list args) {
  if (format == nullptr) return -1;
  const std::u16string text = Format(format, args);
  // Whatever the stream still holds goes first, so the output keeps its order.
  if (std::fflush(stream) != 0) return -1;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    if (!WriteToConsole(handle, text)) return -1;
  } else {
    const std::string bytes = Utf8Bytes(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return -1;
    if (std::fflush(stream) != 0) return -1;
  }
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(text.size());
}

}  // namespace

int wprintf(const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int result = Print(stdout, format, args);
  va_end(args);
  return result;
}

int ewprintf(const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int result = Print(stderr, format, args);
  va_end(args);
  return result;
}

}  // namespace platform
