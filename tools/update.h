// A translation brought up to date with its source language file, as msgmerge and lupdate do: the
// source's sections and keys in the source's order, every value of the translation kept, keys the
// source gained added empty, keys it lost moved out, and keys whose source changed marked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <inic/ini/ini_file.h>
#include <inic/tools/file_bytes.h>

namespace inic::tools {

struct UpdatedTranslation {
  std::string text;          // the translation's new bytes, in its encoding and with its mark
  std::string obsolete;      // the keys moved out, as INI text in the same encoding without a mark;
                             // empty when none moved
  std::string mark;          // the translation's byte order mark (empty for none)
  std::string line_end;      // a line end in that encoding, as the translation's lines end
  std::uint64_t added = 0;   // keys the source gained
  std::uint64_t moved = 0;   // keys moved to obsolete
  std::uint64_t marked = 0;  // keys newly marked ;inic-changed
};

// Brings translation (the bytes of an INI text file, read as inic reads it) up to date with
// source, in which, with sourceRepeats (a compiled file), a name may be given twice and only the
// entry a lookup finds counts; with previous (the source as it was when the translation was last
// brought up to date), marks every translated key whose source value changed since. sourceLineEnd
// is how the source's lines end, for a translation that has no line end of its own ("\r\n" when
// empty). False, with nothing made and error saying why, for a translation that cannot be rewritten
// faithfully.
bool UpdateTranslation(const FileBytes& translation, const SectionMap& source, bool sourceRepeats,
                       const SectionMap* previous, std::u16string_view sourceLineEnd,
                       UpdatedTranslation& result, std::string& error);

// The encoding's byte order mark that a file's bytes begin with: "\xFF\xFE", "\xEF\xBB\xBF" or "".
std::string_view MarkOf(const unsigned char* bytes, std::size_t size);

// Whether the bytes of a file in the encoding of that mark end with a line end (or are empty).
bool EndsWithLineEnd(std::string_view bytes, std::string_view mark);

}  // namespace inic::tools
