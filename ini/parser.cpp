#include <inic/ini/parser.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include <inic/ini/ini_file.h>
#include <inic/ini/parse_observer.h>
#include <inic/platform/cpu_dispatch.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The class of every unit below U+0080; every unit from there on is Other.
constexpr auto kAsciiClasses = [] {
  std::array<inic::CharClass, 0x80> classes{};
  classes[u'['] = inic::CharClass::OpenBracket;
  classes[u']'] = inic::CharClass::CloseBracket;
  classes[u'='] = inic::CharClass::EqualsSign;
  classes[u'\0'] = inic::CharClass::LineEnd;
  classes[u'\n'] = inic::CharClass::LineEnd;
  classes[u'\r'] = inic::CharClass::LineEnd;
  return classes;
}();

// The first position from i on whose unit is one of Stops, or count. Inside keys, values and
// section names every other unit leaves the state as it is, so the walk passes over them in bulk.
template <char16_t... Stops>
std::uint32_t ScanTo(const char16_t* text, std::uint32_t i, std::uint32_t count) {
#if defined(__SSE2__)
  for (; count - i >= 8; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hits = (_mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(Stops))) | ...);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<std::uint32_t>(std::countr_zero(mask)) / 2;
  }
#endif
  for (; i < count; ++i) {
    const char16_t unit = text[i];
    if (((unit == Stops) || ...)) return i;
  }
  return count;
}

// The first position from i on at which the state's table entry is not 0.
std::uint32_t NextTransition(std::uint8_t state, const char16_t* text, std::uint32_t i,
                             std::uint32_t count) {
  switch (state) {
    case kInSectionName:
      return ScanTo<u'[', u']', u'\0', u'\n', u'\r'>(text, i, count);
    case kInKey:
      return ScanTo<u'=', u'\0', u'\n', u'\r'>(text, i, count);
    case kInValue:
      return ScanTo<u'\0', u'\n', u'\r'>(text, i, count);
    default:
      // At a line start the units that stay (line ends, a stray bracket or =) come one or two
      // at a time.
      return i;
  }
}

// The most entries a key array is given ahead of its keys; a larger section grows from there.
constexpr std::uint32_t kMostEntriesAhead = 8192;

// The equals signs from i up to the next line that opens with a bracket: at least the keys a
// section just opened gets there (a repeated key or an equals sign in a value makes it more), so
// that its key array is allocated once rather than grown a step at a time, which on a large file
// leaves a tenth of the document's memory unused. Bounded, since it is only a capacity. It passes
// over every section's text, counting bits at every step.
INIC_POPCNT_CLONES std::uint32_t KeyLinesAhead(const char16_t* text, std::uint32_t i,
                                               std::uint32_t count) {
  std::uint32_t equals = 0;
  while (i < count && equals < kMostEntriesAhead) {
#if defined(__SSE2__)
    // Runs of 8 units without a bracket are only counted; one with a bracket is looked at below.
    for (; count - i >= 8; i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'['))) != 0) break;
      const auto signs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'='))));
      equals += static_cast<std::uint32_t>(std::popcount(signs)) / 2;
    }
#endif
    for (const std::uint32_t end = std::min(i + 8, count); i < end; ++i) {
      if (text[i] == u'=') {
        ++equals;
      } else if (text[i] == u'[' && i > 0 &&
                 inic::CharClassOf(text[i - 1]) == inic::CharClass::LineEnd) {
        return std::min(equals, kMostEntriesAhead);
      }
    }
  }
  return std::min(equals, kMostEntriesAhead);
}

}  // namespace

namespace inic {

CharClass CharClassOf(char16_t unit) {
  return unit < kAsciiClasses.size() ? kAsciiClasses[unit] : CharClass::Other;
}

std::u16string TrimSpaces(const char16_t* units, std::uint32_t count) {
  return std::u16string(TrimmedSpaces(units, count));
}

std::u16string_view TrimmedSpaces(const char16_t* units, std::uint32_t count) {
  if (units == nullptr || count == 0) return {};
  std::uint32_t first = 0;
  std::uint32_t last = count - 1;
  while (units[first] == u' ' && first < last) ++first;
  while (units[last] == u' ' && last > first) --last;
  return {units + first, last - first + 1};
}

}  // namespace inic

IniSection* CRaIniFile::AddSection(const char16_t* name, std::uint32_t length) {
  std::u16string text(name, length);
  IniSection& section = m_sections.FindOrInsert(text);
  section.name = std::move(text);
  return &section;
}

void CRaIniFile::AddKey(const char16_t* key, std::uint32_t keyLength, const char16_t* value,
                        std::uint32_t valueLength, IniSection* section) {
  if (section == nullptr) return;
  section->keys.FindOrInsert(inic::TrimSpaces(key, keyLength)) =
      inic::TrimSpaces(value, valueLength);
}

namespace {

// A header or key line that ended at end before it was complete.
void Dropped(inic::ParseObserver& observer, std::uint8_t state, std::uint32_t mark,
             std::uint32_t end) {
  if (state == kInSectionName) observer.OnUnclosedHeader(mark, end);
  if (state == kInKey) observer.OnIgnored(mark, end);
}

// The walk of Parse: one pass, one table entry per unit that can change the state. An observer
// hears of every line's outcome.
void ParseUnits(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                inic::ParseObserver* observer) {
  std::uint8_t state = kLineStart;
  std::uint32_t mark = 0;
  std::uint32_t keyStart = 0;
  std::uint32_t keyLength = 0;
  IniSection* section = nullptr;

  for (std::uint32_t i = 0; i < count; ++i) {
    i = NextTransition(state, text, i, count);
    if (i == count) break;
    const auto charClass = static_cast<std::uint8_t>(inic::CharClassOf(text[i]));
    const std::int8_t e = kTransitions[state - 1][charClass];
    if (e == 0) continue;
    if (e > 0) {
      switch (state) {
        case kInSectionName: {
          // Only a section that the header makes is given room: one met again keeps its array,
          // as it would when its text is parsed in pieces and merged.
          const std::uint32_t sections = document.Sections().Count();
          section = document.AddSection(text + mark + 1, i - mark - 1);
          if (document.Sections().Count() != sections)
            section->keys.ReserveEntries(KeyLinesAhead(text, i, count));
          if (observer != nullptr) observer->OnHeader(mark, i, section);
          break;
        }
        case kInKey:
          keyStart = mark;
          keyLength = i - mark;
          break;
        case kInValue:
          document.AddKey(text + keyStart, keyLength, text + mark + 1, i - mark - 1, section);
          if (observer != nullptr) observer->OnKey(keyStart, mark, i, section);
          break;
        default:
          break;
      }
      state = static_cast<std::uint8_t>(e);
    } else {
      if (observer != nullptr) Dropped(*observer, state, mark, i);
      state = static_cast<std::uint8_t>(-e);
    }
    mark = i;
  }
  if (state == kInValue) {
    document.AddKey(text + keyStart, keyLength, text + mark + 1, count - mark - 1, section);
    if (observer != nullptr) observer->OnKey(keyStart, mark, count, section);
  } else if (observer != nullptr) {
    Dropped(*observer, state, mark, count);
  }
}

}  // namespace

void CRaIniFile::Parse(const char16_t* text, std::uint32_t count) {
  ParseUnits(*this, text, count, nullptr);
}

namespace inic {

void ParseObserved(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                   ParseObserver& observer) {
  ParseUnits(document, text, count, &observer);
}

}  // namespace inic
