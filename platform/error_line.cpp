#include <inic/platform/error_line.h>

#include <cstdint>
#include <string_view>

#include <inic/platform/utf8.h>

namespace inic::platform {
namespace {

// Room for the longest path of any platform in UTF-8 and the words around it.
constexpr std::size_t kLineBytes = 16384;

// Fills a fixed buffer; what does not fit is dropped.
class LineBuffer {
 public:
  void Append(char byte) noexcept {
    if (size_ < kLineBytes - 1) bytes_[size_++] = byte;
  }
  // Each sequence is written whole or not at all; one that does not fit is dropped, and a
  // shorter one after it may still fit.
  void AppendUtf16(const char16_t* text) noexcept {
    std::u16string_view rest(text);
    while (!rest.empty()) {
      // One byte stays free for the line feed.
      const utf8::EncodedPrefix done =
          utf8::EncodePrefix(rest, bytes_ + size_, kLineBytes - 1 - size_, kErrorLineSurrogates);
      size_ += done.bytes;
      rest.remove_prefix(done.units);
      if (rest.empty()) break;
      const bool pair =
          rest.size() > 1 && utf8::IsHighSurrogate(rest[0]) && utf8::IsLowSurrogate(rest[1]);
      rest.remove_prefix(pair ? 2 : 1);
    }
  }
  // The line feed always fits: one byte is kept for it.
  void End() noexcept { bytes_[size_++] = '\n'; }

  const char* data() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return size_; }

 private:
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

}  // namespace inic::platform
