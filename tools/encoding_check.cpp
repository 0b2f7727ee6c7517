/*
 * Judges from a file's bytes and its decoded text whether it was read in the right encoding, and
 * which single units came out wrong. EncodingOf picks the decoding from the mark at the start;
 * after decoding, CheckEncoding takes the same bytes with the resulting units, adds whole-file
 * findings at once and starts a UnitFindings for the rest. UnitFindings::Next then yields those a
 * run at a time, walking bytes and text that it only points to, so both must stay alive and
 * unchanged until its findings have been printed.
 */
#include <inic/tools/encoding_check.h>

#include <algorithm>
#include <string>

#include <inic/platform/codepage.h>
#include <inic/platform/utf8.h>

namespace inic::tools {
namespace {

using platform::utf8::kReplacement;

// Zero bytes at even and at odd offsets of the first bytes, which tell UTF-16 and UTF-32 text
// without a mark from text in a byte encoding.
bool GuessFromZeros(const unsigned char* bytes, std::uint32_t size,
                    std::vector<PendingFinding>& findings) {
  // Rounded down to a multiple of four, so that each offset modulo 4 has exactly a quarter of the
  // sample: 11 bytes give 8. Under four bytes there is nothing to judge and no finding is made.
  const std::uint32_t sample = std::min<std::uint32_t>(size, 4096) & ~3u;
  if (sample < 4) return false;
  std::uint32_t zeros[4] = {0, 0, 0, 0};
  std::uint32_t controls = 0;
  for (std::uint32_t i = 0; i < sample; ++i) {
    if (bytes[i] == 0) ++zeros[i % 4];
    if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\n' && bytes[i] != '\r' &&
        bytes[i] != 0) {
      ++controls;
    }
  }
  const std::uint32_t quarter = sample / 4;
  // Shares of the bytes at one offset: many is at least 60 percent, few at most 10. In a full
  // sample a quarter is 1024, so many starts at 615 zeros and few ends at 102; a count in between
  // satisfies neither.
  const auto many = [&](std::uint32_t n) { return n * 10 >= quarter * 6; };
  const auto few = [&](std::uint32_t n) { return n * 10 <= quarter; };
  const char* guess = nullptr;
  // ASCII shows the patterns: 'A' is 41 00 00 00 in UTF-32LE, zero at offsets 1, 2 and 3, while
  // 'AB' is 41 00 42 00 in UTF-16LE, zero at 1 and 3 only. Asking for few zeros elsewhere keeps
  // the cases apart and leaves a block of zeros to the binary test.
  if (many(zeros[1]) && many(zeros[2]) && many(zeros[3]) && few(zeros[0])) {
    guess = "UTF-32LE without a byte order mark";
  } else if (many(zeros[0]) && many(zeros[1]) && many(zeros[2]) && few(zeros[3])) {
    guess = "UTF-32BE without a byte order mark";
  } else if (many(zeros[1]) && many(zeros[3]) && few(zeros[0]) && few(zeros[2])) {
    guess = "UTF-16LE without a byte order mark";
  } else if (many(zeros[0]) && many(zeros[2]) && few(zeros[1]) && few(zeros[3])) {
    guess = "UTF-16BE without a byte order mark";
  }
  if (guess != nullptr) {
    findings.push_back({PendingFinding::kWholeFile, Warning::Encoding,
                        std::string("file looks like ") + guess +
                            "; inic reads a file without a mark in the locale's codeset"});
    return true;
  }
  const std::uint32_t nul = zeros[0] + zeros[1] + zeros[2] + zeros[3];
  // More than one byte in twenty must be zero or a control character: 205 of 4096 is enough, 204
  // is not. Zeros are left out of controls above, so none counts twice.
  if ((nul + controls) * 20 > sample) {
    findings.push_back(
        {PendingFinding::kWholeFile, Warning::Encoding, "file looks like binary data, not text"});
    return true;
  }
  return false;
}

// UTF-8 that holds more than ASCII: what a file without a mark most likely is when it decodes
// as UTF-8, whatever the locale says.
bool IsUtf8BeyondAscii(const unsigned char* bytes, std::uint32_t size) {
  bool beyond = false;
  for (std::uint32_t at = 0; at < size;) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    char32_t code;
    const std::string_view rest(reinterpret_cast<const char*>(bytes + at), size - at);
    const std::size_t length = platform::utf8::FirstSequence(rest, code);
    // FirstSequence gives U+FFFD for a real one in the file as well as for invalid bytes. Looking
    // for EF BF BD tells them apart; without it, valid text holding that character would be
    // refused as UTF-8.
    if (code == kReplacement && !rest.starts_with("\xEF\xBF\xBD")) return false;
    beyond = true;
    at += static_cast<std::uint32_t>(length);
  }
  // Still false for pure ASCII and for an empty file, which give no sign of UTF-8.
  return beyond;
}

}  // namespace

// Sizes are tested before bytes, so a file of zero or one byte falls through to Codeset. A
// UTF-32LE mark, FF FE 00 00, also begins with FF FE and comes out as Utf16Le; CheckEncoding looks
// at the two bytes after it to report that.
TextEncoding EncodingOf(const unsigned char* bytes, std::uint32_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return TextEncoding::Utf16Le;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return TextEncoding::Utf8;
  }
  return TextEncoding::Codeset;
}

bool CodesetIsUtf8() {
  // The euro sign: one unit from UTF-8, three or none from any other codeset.
  char16_t units[4] = {};
  return platform::MultiByteToWideChar(platform::CP_ACP, 0, "\xE2\x82\xAC", 3, units, 4) == 1 &&
         units[0] == 0x20AC;
}

// Both positions go back to 0, so one object can serve file after file. For InvalidUtf8, bytes
// must begin where the first unit was decoded from, or the walk in Next falls out of step.
void UnitFindings::Start(Kind kind, const unsigned char* bytes, std::uint32_t size,
                         const char16_t* text, std::uint32_t count) {
  kind_ = kind;
  bytes_ = bytes;
  size_ = size;
  text_ = text;
  count_ = count;
  unit_ = 0;
  byte_ = 0;
}

void UnitFindings::Finding::AppendMessage(MessageText& out) const {
  switch (kind) {
    case Kind::LoneSurrogates:
      out += "unpaired surrogate U+";
      AppendHex(out, unit, 4);
      out += " in UTF-16LE text, kept as it is";
      return;
    case Kind::Replacements:
      out += "bytes invalid in the locale's codeset replaced by U+FFFD";
      return;
    case Kind::InvalidUtf8:
      if (length == 1) {
        out += "invalid UTF-8 byte 0x";
      } else {
        out += "invalid UTF-8 bytes 0x";
      }
      for (std::uint32_t b = 0; b < length; ++b) {
        if (b != 0) out += " 0x";
        AppendHex(out, bytes[b], 2);
      }
      out += " replaced by U+FFFD";
      return;
    case Kind::None:
      return;
  }
}

// Each call resumes at unit_ and stops at the next finding. Only the fields that AppendMessage
// reads for the kind are sure to be set beside the position and count, so a reused Finding may
// carry old values in the others. Once the text is used up, kind_ becomes None and later calls
// return false at once.
bool UnitFindings::Next(Finding& finding) {
  switch (kind_) {
    case Kind::None:
      return false;
    case Kind::LoneSurrogates: {
      const std::size_t i = platform::utf8::FindLoneSurrogate({text_, count_}, unit_);
      if (i == std::u16string_view::npos) break;
      unit_ = static_cast<std::uint32_t>(i) + 1;
      finding.position = static_cast<std::uint32_t>(i);
      finding.count = 1;
      finding.kind = kind_;
      finding.unit = text_[i];
      return true;
    }
    case Kind::Replacements: {
      // Adjacent replacements make one finding, as their message names no bytes: with U+FFFD at
      // units 5, 6 and 7 the position is 5, the count 3, and the next search starts at 8.
      const char16_t* found = std::find(text_ + unit_, text_ + count_, kReplacement);
      if (found == text_ + count_) break;
      finding.position = static_cast<std::uint32_t>(found - text_);
      finding.kind = kind_;
      unit_ = finding.position + 1;
      while (unit_ < count_ && text_[unit_] == kReplacement) ++unit_;
      finding.count = unit_ - finding.position;
      return true;
    }
    case Kind::InvalidUtf8:
      // Walks the UTF-8 bytes beside the units decoded from them, to tell each U+FFFD that stood
      // in the file from one that replaced invalid bytes.
      for (; unit_ < count_ && byte_ < size_; ++unit_) {
        const char16_t unit = text_[unit_];
        const unsigned char* at = bytes_ + byte_;
        // The unit tells how many bytes its character took in UTF-8: one below 0x80, two below
        // 0x800, three for other single units.
        if (unit < 0x80) {
          byte_ += 1;
        } else if (unit < 0x800) {
          byte_ += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A high surrogate stands for a character of four bytes and two units; this extra step
          // and the loop's own pass over both.
          byte_ += 4;
          ++unit_;
        } else if (unit != kReplacement ||
                   (size_ - byte_ >= 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] == 0xBD)) {
          byte_ += 3;
        } else {
          // The run that the decoder turned into this U+FFFD: a byte that starts no sequence
          // on its own, else the part of one that was there.
          const bool starts = at[0] >= 0xC2 && at[0] <= 0xF4;
          std::uint32_t length = 1;
          if (starts) {
            char32_t code;
            length = static_cast<std::uint32_t>(platform::utf8::FirstSequence(
                std::string_view(reinterpret_cast<const char*>(at), size_ - byte_), code));
          }
          finding.position = unit_;
          finding.kind = kind_;
          finding.bytes = at;
          finding.length = length;
          byte_ += length;
          // The return below bypasses the loop's increment, so the unit is passed here.
          ++unit_;
          // Bytes 80 80 80 81 give one finding of count 3, then one of count 1. Runs that start a
          // sequence are not joined, since the same first byte may have different bytes after it.
          if (!starts) {
            // A byte that starts no sequence is replaced on its own wherever it stands, so the
            // same byte again is the same finding again.
            while (unit_ < count_ && byte_ < size_ && text_[unit_] == kReplacement &&
                   bytes_[byte_] == at[0]) {
              ++unit_;
              ++byte_;
            }
          }
          finding.count = unit_ - finding.position;
          return true;
        }
      }
      break;
  }
  kind_ = Kind::None;
  return false;
}

bool CheckEncoding(const unsigned char* bytes, std::uint32_t size, TextEncoding encoding,
                   const char16_t* text, std::uint32_t count, std::vector<PendingFinding>& findings,
                   UnitFindings& units) {
  using Kind = UnitFindings::Kind;
  switch (encoding) {
    case TextEncoding::Utf16Le:
      if (size >= 4 && bytes[2] == 0 && bytes[3] == 0) {
        findings.push_back({PendingFinding::kWholeFile, Warning::Encoding,
                            "file begins with a UTF-32LE byte order mark; inic reads it as "
                            "UTF-16LE, every other unit a line end"});
        return true;
      }
      // No return here: the units that were decoded are still searched for surrogates.
      if (size % 2 != 0) {
        findings.push_back({PendingFinding::kWholeFile, Warning::InvalidBytes,
                            "odd number of bytes in UTF-16LE text; the last byte is ignored"});
      }
      units.Start(Kind::LoneSurrogates, bytes, size, text, count);
      return false;
    case TextEncoding::Utf8:
      if (std::find(text, text + count, kReplacement) != text + count) {
        // The mark's three bytes are skipped, so text must hold no unit for it. That EncodingOf
        // answered Utf8 ensures that size is at least 3.
        units.Start(Kind::InvalidUtf8, bytes + 3, size - 3, text, count);
      }
      return false;
    case TextEncoding::Codeset:
      break;
  }
  if (size >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) {
    findings.push_back({PendingFinding::kWholeFile, Warning::Encoding,
                        "file begins with a UTF-32BE byte order mark, which inic does not "
                        "recognise; it is read in the locale's codeset"});
    return true;
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    findings.push_back({PendingFinding::kWholeFile, Warning::Encoding,
                        "file begins with a UTF-16BE byte order mark, which inic does not "
                        "recognise; it is read in the locale's codeset"});
    return true;
  }
  if (GuessFromZeros(bytes, size, findings)) return true;
  const std::string codeset = platform::AnsiCodesetName();
  if (!codeset.empty() && IsUtf8BeyondAscii(bytes, size)) {
    // Each character of it becomes two or three others, which compile without complaint.
    findings.push_back({PendingFinding::kWholeFile, Warning::Encoding,
                        "file is valid UTF-8 read as " + codeset + "; add a byte order mark"});
    // False although a whole-file finding was made, so findings about lines are not held back. The
    // units are not started, which keeps replaced characters from being listed beside this advice.
    return false;
  }
  if (std::find(text, text + count, kReplacement) == text + count) return false;
  // The bytes behind a U+FFFD can be named only when the codeset is UTF-8, where Next knows each
  // character's length; for other codesets only the places are given.
  units.Start(CodesetIsUtf8() ? Kind::InvalidUtf8 : Kind::Replacements, bytes, size, text, count);
  return false;
}

}  // namespace inic::tools
