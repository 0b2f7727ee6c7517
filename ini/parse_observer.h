// What a parse saw, for tools that explain a document: the places of headers, key lines and the
// lines that added nothing. Positions are unit offsets in the text given to the parse.
#pragma once

#include <cstdint>

class CRaIniFile;
struct IniSection;

namespace inic {

class ParseObserver {
 public:
  virtual ~ParseObserver() = default;
  // A header whose bracket at open was closed at close, by U+005D or by a further U+005B;
  // section is what AddSection returned for the units in between.
  virtual void OnHeader(std::uint32_t open, std::uint32_t close, IniSection* section) = 0;
  // A key line from start, its first U+003D at equals, ended at end, after AddKey had it; section
  // is null for a key before the first header, which was dropped.
  virtual void OnKey(std::uint32_t start, std::uint32_t equals, std::uint32_t end,
                     IniSection* section) = 0;
  // A header from its bracket at open to the line end at end, without its closing bracket.
  virtual void OnUnclosedHeader(std::uint32_t open, std::uint32_t end) = 0;
  // A run from start to the line end at end that held no U+003D, so it added nothing.
  virtual void OnIgnored(std::uint32_t start, std::uint32_t end) = 0;
};

// CRaIniFile::Parse of count units at text, telling observer what it does as it goes.
void ParseObserved(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                   ParseObserver& observer);

}  // namespace inic
