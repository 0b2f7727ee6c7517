// A translation against the source language file it was made from, either of them INI text or a
// compiled file, and the counts a translation team tracks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tools/findings.h>
#include <inic/tools/placeholders.h>
#include <inic/tools/text_check.h>

namespace inic::tools {

// One side of a comparison, and where findings about it point. Positions are those of
// PendingFinding: a text position, or for a compiled file the number of a record in file order.
class ComparedFile {
 public:
  ComparedFile(const CheckedText& text, std::string name);
  // A compiled file's document as LoadBinary gave it, with its records in file order.
  ComparedFile(std::unique_ptr<CRaIniFile> compiled, std::string name);

  const std::string& name() const { return name_; }
  // Whether every entry of the file's maps is the one a lookup of its name finds: true of a
  // parsed text, while a compiled file may hold a name twice, or with a stored hash that no
  // lookup matches.
  bool NamesFound() const { return text_ != nullptr; }
  // Whether Cited may be called on several threads at once.
  bool CitesConcurrently() const { return text_ == nullptr || text_->text == nullptr; }
  // Whether entry index of map is the one a lookup of its name finds.
  template <class Map>
  bool Found(const Map& map, std::uint32_t index) const {
    return NamesFound() ||
           map.Find(std::u16string_view(map.At(index).key)) == static_cast<std::int32_t>(index);
  }
  const SectionMap& Sections() const;
  // Where the first header of section s begins; where the first line of key k of it begins;
  // where the value that counts was given.
  std::uint32_t SectionPosition(std::uint32_t s) const;
  std::uint32_t KeyPosition(std::uint32_t s, std::uint32_t k) const;
  std::uint32_t ValuePosition(std::uint32_t s, std::uint32_t k) const;
  Place PlaceOf(std::uint32_t position) const;
  // The place for another file's message: NAME:LINE, or NAME at byte N.
  std::string Cited(std::uint32_t position) const;

 private:
  const CheckedText* text_ = nullptr;
  std::unique_ptr<CRaIniFile> compiled_;
  std::vector<std::uint32_t> first_record_;  // per section, the number of its record
  std::vector<std::uint64_t> offsets_;       // per record, its byte offset
  std::string name_;
};

// What --statistics prints: over the keys of the reference and those of the translation.
struct TranslationCounts {
  std::uint64_t translated = 0;    // present, not empty, different from the source
  std::uint64_t untranslated = 0;  // equal to the source
  std::uint64_t empty = 0;         // empty where the source is not
  std::uint64_t missing = 0;       // in the source, not in the translation
  std::uint64_t extra = 0;         // in the translation, not in the source
};

// Reports how translation differs from reference; with previous (the reference the translation
// was made from before it changed), also every key whose source changed since. The plural sets
// follow the rules of locale, or when it is empty of the locale the translation's name tells.
// Placeholders are compared in the format languages of formats. Returns the counts, in which a
// plural set is one message. Large files are compared on up to threads threads (0: as many as
// their size is worth) where the references' places can be cited from several at once.
TranslationCounts CompareWithReference(const ComparedFile& translation,
                                       const ComparedFile& reference, const ComparedFile* previous,
                                       std::string_view locale, const FormatLanguages& formats,
                                       Reporter& reporter, unsigned threads = 0);

}  // namespace inic::tools
