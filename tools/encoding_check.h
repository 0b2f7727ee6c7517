// Findings about a file's encoding: bytes that the decoding replaced, and whole files that are
// likely in an encoding that inic does not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <inic/tools/pending_finding.h>

namespace inic::tools {

// How inic decodes a file, told by its first bytes.
enum class TextEncoding : std::uint8_t {
  Utf16Le,  // FF FE
  Utf8,     // EF BB BF
  Codeset,  // no mark: the codeset of the locale
};

TextEncoding EncodingOf(const unsigned char* bytes, std::uint32_t size);

// True when the locale's codeset, in which files without a mark are read, is UTF-8.
bool CodesetIsUtf8();

// The findings about single units of a decoded text (bytes the decoding replaced, unpaired
// surrogates), made in the order of the text: a file can hold one at every unit, so each is a
// few numbers whose message is made only when it is printed, and a run of units with the same
// finding comes at once.
class UnitFindings {
  enum class Kind : std::uint8_t { None, LoneSurrogates, InvalidUtf8, Replacements };

 public:
  // What each of them is.
  static constexpr Warning kWarning = Warning::InvalidBytes;

  struct Finding {
    std::uint32_t position = 0;  // of the unit
    std::uint32_t count = 1;     // the units from there on that have this finding
    Kind kind = Kind::None;
    char16_t unit = 0;                     // an unpaired surrogate
    const unsigned char* bytes = nullptr;  // invalid UTF-8, in the file
    std::uint32_t length = 0;

    void AppendMessage(MessageText& out) const;
  };

  // The next one, or run of them; false when there are no more.
  bool Next(Finding& finding);

 private:
  friend bool CheckEncoding(const unsigned char* bytes, std::uint32_t size, TextEncoding encoding,
                            const char16_t* text, std::uint32_t count,
                            std::vector<PendingFinding>& findings, UnitFindings& units);
  void Start(Kind kind, const unsigned char* bytes, std::uint32_t size, const char16_t* text,
             std::uint32_t count);

  Kind kind_ = Kind::None;
  const unsigned char* bytes_ = nullptr;
  std::uint32_t size_ = 0;
  const char16_t* text_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t unit_ = 0;  // the next unit to look at
  std::uint32_t byte_ = 0;  // and, for UTF-8, the byte it was decoded from
};

// Adds the findings about the file as a whole, of size bytes decoded as encoding into the count
// units at text, to findings, and sets units up to make those about single units. True when
// the file is in another encoding than the one it was read in, so that its lines as read are
// not the author's and findings about them would only repeat this one.
bool CheckEncoding(const unsigned char* bytes, std::uint32_t size, TextEncoding encoding,
                   const char16_t* text, std::uint32_t count, std::vector<PendingFinding>& findings,
                   UnitFindings& units);

}  // namespace inic::tools
