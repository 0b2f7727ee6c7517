#include <inic/platform/console_format.h>

#include <limits>

#include <inic/platform/console.h>
#include <inic/platform/path_encoding.h>
#include <inic/platform/utf8.h>

namespace inic::platform {
namespace {

void AppendDecimal(std::u16string& out, int value) {
  // With a 32-bit int the longest value, -2147483648, takes 11 characters plus the NUL.
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%d", value);
  for (int i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(digits[i]));
}

int Print(std::FILE* stream, const char16_t* format, std::va_list args) {
  if (format == nullptr) return -1;
  const std::u16string text = FormatConsoleText(format, args);
  if (!WriteConsoleText(stream, text)) return -1;
  // A longer text would not fit the int result, and a negative count would read as failure.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(text.size());
}

}  // namespace

// The formats are ours, not the C runtime's: its wide %s means different things in different
// runtimes, and %hs must be read as UTF-8.
std::u16string FormatConsoleText(const char16_t* format, std::va_list args) {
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
      // Only the percent sign is consumed here and no argument is taken, so "%x" comes out whole
      // as the loop goes on to the x.
      out.push_back(u'%');  // not a directive of ours: printed as it stands
    }
  }
  return out;
}

std::string ConsoleUtf8Bytes(std::u16string_view text) {
  // Both passes need the same error mode, since the first one sizes the buffer that the second one
  // fills.
  std::string bytes(utf8::EncodedLength(text, utf8::Errors::kEscapeBytes), '\0');
  utf8::EncodeUtf8(text, bytes.data(), bytes.size(), nullptr, utf8::Errors::kEscapeBytes);
  return bytes;
}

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

}  // namespace inic::platform
