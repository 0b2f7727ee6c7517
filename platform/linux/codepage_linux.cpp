#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include <inic/platform/codepage.h>
#include <inic/platform/types.h>
#include <inic/platform/utf8.h>

namespace inic::platform {
namespace {

// The codeset of code page 0 right now: the C locale's, where the C/POSIX locale's plain ASCII
// counts as UTF-8. Empty when that is UTF-8.
std::string AnsiCodeset() {
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0') return std::string();
  for (const char* utf8 : {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (::strcasecmp(codeset, utf8) == 0) return std::string();
  }
  return codeset;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in, appending to out. A sequence that cannot be converted is handed to
  // substitute(rest of input), which appends its stand-in to out and returns the bytes it covers.
  template <class Substitute>
  void Convert(std::string_view in, std::string& out, Substitute substitute) {
    char* input = const_cast<char*>(in.data());
    std::size_t inputLeft = in.size();
    char chunk[4096];
    for (bool flushed = false; !flushed;) {
      char* output = chunk;
      std::size_t outputLeft = sizeof chunk;
      // With the input used up, one more call with no input ends any shift state.
      const bool flushing = inputLeft == 0;
      const std::size_t r = flushing ? ::iconv(cd_, nullptr, nullptr, &output, &outputLeft)
                                     : ::iconv(cd_, &input, &inputLeft, &output, &outputLeft);
      const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
      out.append(chunk, static_cast<std::size_t>(output - chunk));
      if (error == E2BIG) continue;
      if (error == EILSEQ || error == EINVAL) {
        const std::size_t skipped = substitute(std::string_view(input, inputLeft), out);
        input += skipped, inputLeft -= skipped;
        continue;
      }
      flushed = flushing || error != 0;
    }
  }

 private:
  iconv_t cd_;
};

// UTF-16LE bytes as units; the host is little-endian like the layer's UTF-16.
std::u16string UnitsOf(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

std::string BytesOf(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  std::memcpy(bytes.data(), units.data(), bytes.size());
  return bytes;
}

// Decodes bytes of the codeset; each byte that does not convert becomes U+FFFD.
bool DecodeCodeset(const std::string& codeset, std::string_view in, std::u16string& out) {
  Iconv cd("UTF-16LE", codeset.c_str());
  if (!cd.ok()) return false;
  std::string bytes;
  cd.Convert(in, bytes, [](std::string_view, std::string& to) {
    to.append("\xFD\xFF", 2);
    return std::size_t{1};
  });
  out = UnitsOf(bytes);
  return true;
}

// Encodes units to the codeset; each unit it cannot represent becomes the codeset's question mark.
bool EncodeCodeset(const std::string& codeset, std::u16string_view in, std::string& out,
                   bool& usedDefault) {
  Iconv cd(codeset.c_str(), "UTF-16LE");
  if (!cd.ok()) return false;
  std::string fallback;
  {
    Iconv question(codeset.c_str(), "UTF-16LE");
    question.Convert(std::string_view("?\0", 2), fallback,
                     [](std::string_view rest, std::string&) { return rest.size(); });
    if (fallback.empty()) fallback = "?";
  }
  // One stand-in per unit, as for each half of a pair that the codeset lacks.
  cd.Convert(BytesOf(in), out, [&](std::string_view rest, std::string& to) {
    usedDefault = true;
    to += fallback;
    return std::min<std::size_t>(rest.size(), 2);
  });
  return true;
}

// Common checks of both calls; false, with the last error set, when the arguments are unusable.
bool CheckArguments(std::uint32_t codePage, std::uint32_t flags, const void* input, int count,
                    const void* output, int capacity) {
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  if ((codePage != CP_ACP && codePage != CP_UTF8) || input == nullptr || count == 0 || count < -1 ||
      capacity < 0 || (output == nullptr && capacity != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Hands over a finished result: its length for a capacity of 0, else a copy when it fits.
template <class Unit>
int Deliver(const Unit* result, std::size_t length, Unit* output, int capacity) {
  if (length > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  if (capacity != 0) {
    if (length > static_cast<std::size_t>(capacity)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(output, result, length * sizeof(Unit));
  }
  return static_cast<int>(length);
}

}  // namespace

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes,
                        int byteCount, char16_t* units, int unitCapacity) {
  if (!CheckArguments(codePage, flags, bytes, byteCount, units, unitCapacity)) return 0;
  const std::string_view in(
      bytes, byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount));
  const std::string codeset = codePage == CP_UTF8 ? std::string() : AnsiCodeset();
  std::u16string text;
  // A codeset that iconv does not know is read as UTF-8, as the output side writes it.
  if (!codeset.empty() && DecodeCodeset(codeset, in, text)) {
    return Deliver(text.data(), text.size(), units, unitCapacity);
  }
  if (unitCapacity == 0) return Deliver<char16_t>(nullptr, utf8::DecodedLength(in), nullptr, 0);
  const auto written = utf8::DecodeUtf8(in, units, static_cast<std::size_t>(unitCapacity));
  if (!written) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(*written);
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* units,
                        int unitCount, char* bytes, int byteCapacity, const char* defaultChar,
                        bool* usedDefaultChar) {
  if (!CheckArguments(codePage, flags, units, unitCount, bytes, byteCapacity)) return 0;
  if (defaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view in(units, unitCount == -1
                                          ? std::char_traits<char16_t>::length(units) + 1
                                          : static_cast<std::size_t>(unitCount));
  const std::string codeset = codePage == CP_UTF8 ? std::string() : AnsiCodeset();
  bool usedDefault = false;
  std::string text;
  if (codeset.empty() || !EncodeCodeset(codeset, in, text, usedDefault)) {
    text.resize(utf8::EncodedLength(in));
    utf8::EncodeUtf8(in, text.data(), text.size(), &usedDefault);
  }
  const int result = Deliver(text.data(), text.size(), bytes, byteCapacity);
  if (result != 0 && usedDefaultChar != nullptr) *usedDefaultChar = usedDefault;
  return result;
}

std::string AnsiCodesetName() {
  return AnsiCodeset();
}

}  // namespace inic::platform
