#include <cstdint>

#include "ini/ini_file.h"

namespace {

enum State : std::uint8_t { kLineStart = 1, kInSectionName = 2, kInKey = 3, kInValue = 4 };

constexpr int kClassCount = 5;

// Per state and character class: 0 stays, a negative entry moves to its state without an action,
// a positive one runs the leaving state's action first.
constexpr std::int8_t kTransitions[4][kClassCount] = {
    // Other, OpenBracket, CloseBracket, EqualsSign, LineEnd
    {3, 2, 0, 0, 0},   // LineStart
    {0, 2, 1, 0, -1},  // InSectionName
    {0, 0, 0, 4, -1},  // InKey
    {0, 0, 0, 0, 1},   // InValue
};

}  // namespace

CharClass CharClassOf(char16_t unit) {
  switch (unit) {
    case u'[':
      return CharClass::OpenBracket;
    case u']':
      return CharClass::CloseBracket;
    case u'=':
      return CharClass::EqualsSign;
    case u'\0':
    case u'\n':
    case u'\r':
      return CharClass::LineEnd;
    default:
      return CharClass::Other;
  }
}

std::u16string TrimSpaces(const char16_t* units, std::uint32_t count) {
  if (units == nullptr || count == 0) return std::u16string();
  std::uint32_t first = 0;
  std::uint32_t last = count - 1;
  while (units[first] == u' ' && first < last) ++first;
  while (units[last] == u' ' && last > first) --last;
  return std::u16string(units + first, last - first + 1);
}

IniSection* CRaIniFile::AddSection(const char16_t* name, std::uint32_t length) {
  std::u16string text(name, length);
  IniSection& section = m_sections.FindOrInsert(text);
  section.name = std::move(text);
  return &section;
}

void CRaIniFile::AddKey(const char16_t* key, std::uint32_t keyLength, const char16_t* value,
                        std::uint32_t valueLength, IniSection* section) {
  if (section == nullptr) return;
  const std::u16string k = TrimSpaces(key, keyLength);
  section->keys.FindOrInsert(k) = TrimSpaces(value, valueLength);
}

void CRaIniFile::Parse(const char16_t* text, std::uint32_t count) {
  std::uint8_t state = kLineStart;
  std::uint32_t mark = 0;
  std::uint32_t keyStart = 0;
  std::uint32_t keyLength = 0;
  IniSection* section = nullptr;

  for (std::uint32_t i = 0; i < count; ++i) {
    const auto charClass = static_cast<std::uint8_t>(CharClassOf(text[i]));
    const std::int8_t e = kTransitions[state - 1][charClass];
    if (e == 0) continue;
    if (e > 0) {
      switch (state) {
        case kInSectionName:
          section = AddSection(text + mark + 1, i - mark - 1);
          break;
        case kInKey:
          keyStart = mark;
          keyLength = i - mark;
          break;
        case kInValue:
          AddKey(text + keyStart, keyLength, text + mark + 1, i - mark - 1, section);
          break;
        default:
          break;
      }
      state = static_cast<std::uint8_t>(e);
    } else {
      state = static_cast<std::uint8_t>(-e);
    }
    mark = i;
  }
  if (state == kInValue) {
    AddKey(text + keyStart, keyLength, text + mark + 1, count - mark - 1, section);
  }
}
