#include "platform/error_line.h"

#include <cstdint>

namespace platform {
namespace {

// Room for the longest path of any platform in UTF-8 and the words around it.
constexpr std::size_t kLineBytes = 16384;

// Fills a fixed buffer; what does not fit is dropped.
class LineBuffer {
 public:
  void Append(char byte) noexcept {
    if (size_ < kLineBytes - 1) bytes_[size_++] = byte;
  }
  // A code point is written whole or not at all.
  void AppendCodePoint(std::uint32_t c) noexcept {
    char encoded[4];
    std::size_t n = 0;
    if (c < 0x80) {
      encoded[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      encoded[n++] = static_cast<char>(0xC0 | (c >> 6));
      encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      encoded[n++] = static_cast<char>(0xE0 | (c >> 12));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      encoded[n++] = static_cast<char>(0xF0 | (c >> 18));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (size_ + n >= kLineBytes) return;
    for (std::size_t i = 0; i < n; ++i) bytes_[size_++] = encoded[i];
  }
  void AppendUtf16(const char16_t* text) noexcept {
    for (const char16_t* p = text; *p != u'\0'; ++p) {
      const char16_t unit = *p;
      if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        AppendCodePoint(0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (p[1] - 0xDC00u));
        ++p;
      } else if (unit >= 0xDC80 && unit <= 0xDCFF && kSurrogatesAreBytes) {
        Append(static_cast<char>(unit - 0xDC00));
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        AppendCodePoint(0xFFFD);
      } else {
        AppendCodePoint(unit);
      }
    }
  }
  // The line feed always fits: one byte is kept for it.
  void End() noexcept { bytes_[size_++] = '\n'; }

  const char* data() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return size_; }

 private:
#ifdef _WIN32
  static constexpr bool kSurrogatesAreBytes = false;
#else
  static constexpr bool kSurrogatesAreBytes = true;
#endif
  char bytes_[kLineBytes];
  std::size_t size_ = 0;
};

}  // namespace

bool WriteErrorLine(std::initializer_list<LinePiece> pieces) noexcept {
  LineBuffer line;
  for (const LinePiece& piece : pieces) {
    if (piece.utf8 != nullptr) {
      for (const char* p = piece.utf8; *p != '\0'; ++p) line.Append(*p);
    } else if (piece.utf16 != nullptr) {
      line.AppendUtf16(piece.utf16);
    }
  }
  line.End();
  return WriteErrorLineBytes(line.data(), line.size());
}

}  // namespace platform
