/*
 * Reads which arguments a UTF-16 text takes as a C, Python brace or Qt format string, and compares
 * a translation's arguments with its source's. ReadFormat picks the reader for the language. That
 * reader fills a FormatReading, with types and formats by argument number for C and a sorted list
 * of names for the other two, or stops at the first mistake and leaves the reason in invalid.
 * FormatMismatch and SameFormat then compare two such readings, which must be of one language.
 * IsFormatString answers separately whether a text looks like a format string, and the two
 * counters at the end need no reading.
 */
#include <inic/tools/placeholders.h>

#include <algorithm>
#include <array>

#include <inic/ini/escapes.h>
#include <inic/ini/printf_directive.h>
#include <inic/tools/findings.h>

namespace inic::tools {
namespace {

// In the order of FormatLanguage's enumerators: NameOf indexes this table by the enumerator and
// FormatLanguageNamed casts an index back, so a change of order in one needs the same in the
// other.
constexpr std::array<std::string_view, kFormatLanguageCount> kNames{
    "c-format", "python-brace-format", "qt-format"};

bool IsDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

bool IsIdentifierStart(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_';
}

// Returns the first place at or after at that holds no digit: at itself when there is none to
// skip, the size when the digits run to the end. Callers compare the result with at to tell
// whether there was a number.
std::size_t SkipDigits(std::u16string_view value, std::size_t at) {
  while (at < value.size() && IsDigit(value[at])) ++at;
  return at;
}

// For messages: a unit from 0x20 to 0x7E stands for itself in quotes, and only those reach the
// cast to char, so it loses nothing.
std::string Ascii(char16_t unit) {
  if (unit >= 0x20 && unit < 0x7F) return "'" + std::string(1, static_cast<char>(unit)) + "'";
  return "a character outside ASCII";
}

// Joins the tokens with single spaces in the order of the text, repeats included: "%s of %d" is
// shown as "%s %d".
void Show(FormatReading& reading, std::u16string_view token) {
  if (!reading.shown.empty()) reading.shown += u' ';
  reading.shown += token;
}

// The argument types of c-format as gettext tells them apart: a base, and above it a size.
enum CType : std::uint16_t {
  // The base fills the low four bits and SizeOf's result the bits above, so %lu is 2 + 48 = 50 and
  // one comparison of numbers settles both. Bases start at 1 because a type of 0 means that no
  // argument is taken.
  kInt = 1,
  kUnsigned,
  kDouble,
  kChar,
  kString,
  kPointer,
  kCount,
  kWide = 3 << 4,  // the l of %lc and %ls, which %C and %S hold too
};

// The size a length modifier gives an integer: hh, h, l, ll (L, q), j, z (Z), t.
std::uint16_t SizeOf(std::u16string_view length) {
  if (length == u"hh") return 1 << 4;
  if (length == u"h") return 2 << 4;
  if (length == u"l") return 3 << 4;
  if (length == u"ll" || length == u"L" || length == u"q") return 4 << 4;
  if (length == u"j") return 5 << 4;
  if (length == u"z" || length == u"Z") return 6 << 4;
  if (length == u"t") return 7 << 4;
  return 0;
}

// 0 for %m, which takes no argument.
std::uint16_t TypeOf(char16_t conversion, std::u16string_view length) {
  const std::uint16_t size = SizeOf(length);
  switch (conversion) {
    case u'd':
    case u'i':
      return kInt | size;
    // One type for all four, so a translation may turn %u into %x without a mismatch of types; the
    // formats still differ.
    case u'o':
    case u'u':
    case u'x':
    case u'X':
      return kUnsigned | size;
    case u'c':
      // Only l matters for characters and strings: %hc has the type of %c, while %lc has that of
      // %C.
      return size == kWide ? kChar | kWide : kChar;
    case u'C':
      return kChar | kWide;
    case u's':
      return size == kWide ? kString | kWide : kString;
    case u'S':
      return kString | kWide;
    case u'p':
      return kPointer;
    case u'n':
      return kCount | size;
    case u'm':
      return 0;
    default:  // the floating conversions: only a long double is another type
      return size == (4 << 4) ? kDouble | size : kDouble;
  }
}

// gettext's length modifiers, longest first; I, I32 and I64 it reads as the flag I and a width.
std::size_t LengthAt(std::u16string_view value, std::size_t at) {
  if (at >= value.size()) return 0;
  const char16_t unit = value[at];
  // A doubled h or l must be tried before the single one: in %lld a length of 1 would leave the
  // second l to be taken for the conversion.
  if ((unit == u'h' || unit == u'l') && at + 1 < value.size() && value[at + 1] == unit) return 2;
  switch (unit) {
    case u'h':
    case u'l':
    case u'L':
    case u'q':
    case u'j':
    case u'z':
    case u'Z':
    case u't':
      return 1;
    default:
      return 0;
  }
}

// One argument a directive takes: its number (0 when unnumbered) and type, and for the value
// (not a * width or precision) how it is shown.
struct Taken {
  std::uint32_t number;
  std::uint16_t type;
  // Flags, width, precision and conversion without the length modifier, which type already holds:
  // %-5ld gives "-5d".
  std::u16string format;
  bool value;
};

class CReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit CReader(std::u16string_view value) : value_(value) {}

  // Works once per reader, since the result is moved out. The arguments are put in order only
  // after the whole text was read without a failure; until then taken_ may be incomplete.
  FormatReading Read() {
    for (std::size_t i = 0; i < value_.size() && reading_.invalid.empty(); ++i) {
      // An escape takes two units, and both are passed over so that neither is read as the start
      // of a directive.
      if (EscapedUnit(value_, i) != 0) {
        ++i;
      } else if (value_[i] == u'%') {
        i = Directive(i);
      }
    }
    if (reading_.invalid.empty()) Number();
    return std::move(reading_);
  }

 private:
  void Fail(std::string why) {
    // The first reason stays. Directive reads on after NumberAt has failed and may fail again
    // further along.
    if (reading_.invalid.empty()) reading_.invalid = std::move(why);
  }

  // The n of n$ at at, moving past it; 0 without one.
  std::uint32_t NumberAt(std::size_t& at) {
    const std::size_t digits = SkipDigits(value_, at);
    // Digits without a $ leave at where it was, so that they are read again as flags and width: in
    // %05d the 0 is a flag and the 5 the width, while %2$d gives 2 and moves past the $.
    if (digits == at || digits >= value_.size() || value_[digits] != u'$') return 0;
    const std::uint32_t number = PrintfNumber(value_, at, digits);
    if (number == 0) Fail("it numbers an argument 0");
    at = digits + 1;
    return number;
  }

  // Reads the directive at the % at start; returns where it ends, less one.
  std::size_t Directive(std::size_t start) {
    std::size_t at = start + 1;
    // A literal %% is neither shown nor counted. The second % is returned as the end, and the loop
    // in Read steps past it.
    if (at < value_.size() && value_[at] == u'%') return at;
    const std::uint32_t number = NumberAt(at);
    std::u16string format;
    const std::size_t flags = at;
    while (at < value_.size() && (printf_grammar::IsFlag(value_[at]) || value_[at] == u'I')) ++at;
    format.append(value_.substr(flags, at - flags));
    std::vector<Taken> taken;
    // Takes a * as an int argument of its own, with or without n$ after it. It is pushed before
    // the value, as C takes width and precision first: %*d reads argument 1 as the width and 2 as
    // the value.
    const auto starred = [&] {
      ++at;
      format += u'*';
      taken.push_back({NumberAt(at), kInt, {}, false});
    };
    if (at < value_.size() && value_[at] == u'*') {
      starred();
    } else {
      const std::size_t width = at;
      at = SkipDigits(value_, at);
      format.append(value_.substr(width, at - width));
    }
    if (at < value_.size() && value_[at] == u'.') {
      ++at;
      format += u'.';
      if (at < value_.size() && value_[at] == u'*') {
        starred();
      } else {
        const std::size_t precision = at;
        // No digits are needed after the dot: %.f gives the format ".f", which differs from the
        // "f" of %f.
        at = SkipDigits(value_, at);
        format.append(value_.substr(precision, at - precision));
      }
    }
    const std::size_t length = at;
    at += LengthAt(value_, at);
    // Covers a lone % at the end as well as one cut off after its flags, width or length, and
    // guards the read of the conversion below.
    if (at >= value_.size()) {
      Fail("it ends in the middle of a directive");
      return at;
    }
    const char16_t conversion = value_[at];
    if (conversion != u'm' && !printf_grammar::IsConversion(conversion)) {
      Fail("it has " + Ascii(conversion) + " for a conversion");
      return at;
    }
    Show(reading_, value_.substr(start, at + 1 - start));
    const std::uint16_t type = TypeOf(conversion, value_.substr(length, at - length));
    if (type != 0) {
      // %i and %d print alike, so both are kept as d and SameFormat sees no difference.
      format += conversion == u'i' ? u'd' : conversion;
      taken.push_back({number, type, std::move(format), true});
    }
    for (Taken& argument : taken) {
      (argument.number == 0 ? unnumbered_ : numbered_) = true;
      // Unnumbered arguments are counted across the whole text, not per directive: "%d %*s" takes
      // 1, then 2 for the width and 3 for the string.
      if (argument.number == 0) argument.number = static_cast<std::uint32_t>(++count_);
      taken_.push_back(std::move(argument));
    }
    return at;
  }

  // Puts the arguments in the order of their numbers, as gettext requires them: all numbered
  // or none, none skipped, each read as one type.
  void Number() {
    // Must come before the sort: in "%1$d %s" the %s was counted as argument 1 too and would be
    // mistaken for a second use of it.
    if (numbered_ && unnumbered_) return Fail("it numbers some arguments and not others");
    std::stable_sort(taken_.begin(), taken_.end(),
                     [](const Taken& a, const Taken& b) { return a.number < b.number; });
    for (const Taken& argument : taken_) {
      const std::uint32_t number = argument.number;
      // In sorted order the next number is either one already stored or the next free one. With 1
      // and 3, one type is stored when 3 comes up, 3 > 2, and argument 2 is reported as skipped.
      if (number > reading_.types.size() + 1) {
        return Fail("it skips argument " + std::to_string(reading_.types.size() + 1));
      }
      if (number == reading_.types.size() + 1) {
        reading_.types.push_back(argument.type);
        reading_.formats.emplace_back();
      } else if (reading_.types[number - 1] != argument.type) {
        return Fail("it reads argument " + std::to_string(number) + " as two types");
      }
      // A * leaves its entry empty. When several directives print the same argument, the last one
      // in the text gives the format.
      if (argument.value) reading_.formats[number - 1] = argument.format;
    }
  }

  std::u16string_view value_;
  FormatReading reading_;
  std::vector<Taken> taken_;
  std::size_t count_ = 0;
  bool numbered_ = false;
  bool unnumbered_ = false;
};

// Python's str.format fields: {name}, {0}, with .attribute and [index] after the name and a
// conversion and options after a ':'; the name gettext compares is all that the braces hold.
FormatReading ReadBraces(std::u16string_view value) {
  FormatReading reading;
  // Each failure is followed by a break, so names read before it stay in the reading next to the
  // reason.
  const auto fail = [&](std::string why) { reading.invalid = std::move(why); };
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u'}' && i + 1 < value.size() && value[i + 1] == u'}') {
      ++i;
      continue;
    }
    if (value[i] != u'{') continue;
    // Both braces are skipped; otherwise the second one of "{{a}}" would open a field.
    if (i + 1 < value.size() && value[i + 1] == u'{') {
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    if (at == value.size()) {
      fail("it ends in the middle of a field");
      break;
    }
    if (IsDigit(value[at])) {
      at = SkipDigits(value, at);
    } else if (IsIdentifierStart(value[at])) {
      while (at < value.size() && (IsIdentifierStart(value[at]) || IsDigit(value[at]))) ++at;
    } else {
      fail("a field name cannot begin with " + Ascii(value[at]));
      break;
    }
    while (at < value.size() && (value[at] == u'.' || value[at] == u'[')) {
      if (value[at] == u'.') {
        ++at;
        if (at == value.size() || !IsIdentifierStart(value[at])) break;
        while (at < value.size() && (IsIdentifierStart(value[at]) || IsDigit(value[at]))) ++at;
      } else {
        const std::size_t close = value.find(u']', at + 1);
        // An index that is empty or has no ] leaves at on the [, which the test for } below then
        // reports as a field not closed.
        if (close == std::u16string_view::npos || close == at + 1) break;
        at = close + 1;
      }
    }
    // Everything after the colon up to the first } belongs to the name, so {0:>8} is compared as
    // "0:>8" and differs from {0}. Without a } this gives npos, caught next.
    if (at < value.size() && value[at] == u':') at = value.find(u'}', at);
    if (at == std::u16string_view::npos || at >= value.size()) {
      fail("it ends in the middle of a field");
      break;
    }
    if (value[at] != u'}') {
      fail("a field is not closed");
      break;
    }
    Show(reading, value.substr(i, at + 1 - i));
    reading.names.emplace_back(value.substr(i + 1, at - i - 1));
    i = at;
  }
  // Sorting brings repeats together for unique, so a field used twice counts once and the order of
  // fields in the text does not matter.
  std::sort(reading.names.begin(), reading.names.end());
  reading.names.erase(std::unique(reading.names.begin(), reading.names.end()), reading.names.end());
  return reading;
}

// Qt's QString::arg markers: %1 to %99, %L1 for the locale's digits. gettext reads two digits
// as one number and holds a source without L or two digits to a translation without them.
FormatReading ReadQt(std::u16string_view value) {
  FormatReading reading;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] != u'%') continue;
    std::size_t at = i + 1;
    if (value[at] == u'L') ++at;
    // Also where a % followed by plain text, or by an L alone, is passed over; neither is an error
    // in Qt, and this reader never sets invalid.
    if (at >= value.size() || !IsDigit(value[at])) continue;
    if (at > i + 1) reading.simple = false;
    std::size_t end = at + 1;
    // At most two digits belong to a marker: %123 is argument 12 followed by the text 3.
    if (end < value.size() && IsDigit(value[end])) {
      ++end;
      reading.simple = false;
    }
    Show(reading, value.substr(i, end - i));
    // The number as it is shown, without leading zeros: %01 is %1.
    std::u16string number(value.substr(at, end - at));
    if (number.size() == 2 && number[0] == u'0') number.erase(0, 1);
    reading.names.push_back(std::move(number));
    i = end - 1;
  }
  std::sort(reading.names.begin(), reading.names.end(), [](const auto& a, const auto& b) {
    // Shorter first puts the numbers in numeric order, 2 before 10, so that a message names the
    // lowest argument that is missing.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  reading.names.erase(std::unique(reading.names.begin(), reading.names.end()), reading.names.end());
  return reading;
}

// The first name of a that b lacks.
const std::u16string* Lacking(const std::vector<std::u16string>& a,
                              const std::vector<std::u16string>& b) {
  for (const auto& name : a) {
    // The pointer goes into a, so it lasts only as long as that vector is unchanged.
    if (std::find(b.begin(), b.end(), name) == b.end()) return &name;
  }
  return nullptr;
}

}  // namespace

std::string_view NameOf(FormatLanguage language) {
  return kNames[static_cast<std::size_t>(language)];
}

std::optional<FormatLanguage> FormatLanguageNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<FormatLanguage>(i);
  }
  return std::nullopt;
}

// A looser test than ReadFormat: a broken text can pass it. For C one %% or one directive
// suffices, for the others one field or marker, even if a Python field after it is malformed.
bool IsFormatString(FormatLanguage language, std::u16string_view value) {
  switch (language) {
    case FormatLanguage::c:
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (EscapedUnit(value, i) != 0) {
          ++i;
        } else if (value[i] == u'%') {
          if (i + 1 < value.size() && value[i + 1] == u'%') return true;
          const auto directive = PrintfDirectiveAt(value, i);
          if (!directive) continue;
          bool space = false;
          for (std::size_t f = directive->flags; f < directive->width; ++f) {
            space = space || value[f] == u' ';
          }
          // A directive with a space among its flags does not count, since prose makes them by
          // chance: in "50% discount" the "% d" would be one. The search goes on for a clearer
          // one.
          if (!space) return true;
        }
      }
      return false;
    case FormatLanguage::python_brace:
      return !ReadBraces(value).names.empty();
    case FormatLanguage::qt:
      return !ReadQt(value).names.empty();
  }
  return false;
}

FormatReading ReadFormat(FormatLanguage language, std::u16string_view value) {
  switch (language) {
    case FormatLanguage::c:
      return CReader(value).Read();
    case FormatLanguage::python_brace:
      return ReadBraces(value);
    case FormatLanguage::qt:
      return ReadQt(value);
  }
  return {};
}

// Returns the reason as a phrase for a message, or an empty string when there is nothing to
// report. That includes a source that is itself invalid, as it gives no arguments to hold the
// translation to.
std::string FormatMismatch(FormatLanguage language, const FormatReading& source,
                           const FormatReading& translation) {
  if (!source.invalid.empty()) return {};
  if (!translation.invalid.empty()) {
    return "it is no " + std::string(NameOf(language)) + " string: " + translation.invalid;
  }
  if (language == FormatLanguage::c) {
    // Equal counts also make the indexing of both vectors in the loop below valid.
    if (source.types.size() != translation.types.size()) {
      return "the number of arguments differs: " + std::to_string(translation.types.size()) +
             ", the source " + std::to_string(source.types.size());
    }
    for (std::size_t i = 0; i < source.types.size(); ++i) {
      if (source.types[i] != translation.types[i]) {
        return "it reads argument " + std::to_string(i + 1) + " as another type";
      }
    }
    return {};
  }
  const auto shown = [&](const std::u16string& name) {
    return language == FormatLanguage::qt ? "%" + Utf8(name) : Quoted(name);
  };
  // Missing names are looked for before added ones, so a renamed field is reported as lacking in
  // the translation.
  if (const auto* name = Lacking(source.names, translation.names)) {
    return "it lacks argument " + shown(*name);
  }
  if (const auto* name = Lacking(translation.names, source.names)) {
    return "argument " + shown(*name) + " is not in the source";
  }
  // Reached only when both name the same arguments. It works one way: %1 translated as %L1 is
  // reported, %L1 translated as %1 is not.
  if (language == FormatLanguage::qt && source.simple && !translation.simple) {
    return "it has an L flag or a two-digit number, the source neither";
  }
  return {};
}

// Finds what the types do not show: %5d and %d have one type but the formats "5d" and "d", while
// %ld and %d differ only in type. Only the C reader fills formats, so for the other languages this
// tells nothing apart.
bool SameFormat(const FormatReading& a, const FormatReading& b) {
  return a.formats == b.formats;
}

// Counts newlines written as escapes; a raw line break in the value is not counted. Stepping over
// the whole escape keeps its second unit from starting another.
std::uint32_t NewlinesOf(std::u16string_view value) {
  std::uint32_t newlines = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (const char16_t escaped = EscapedUnit(value, i)) {
      newlines += escaped == u'\n';
      ++i;
    }
  }
  return newlines;
}

// Counts the & that mark a key, where && is a literal ampersand: "&Save && Exit" has one. An & at
// the very end marks nothing.
std::uint32_t AcceleratorsOf(std::u16string_view value) {
  std::uint32_t markers = 0;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] != u'&') continue;
    if (value[i + 1] != u'&') ++markers;
    // Skips the unit after the & in both cases, so pairs are matched from the left: "&&&F" is a
    // literal & and then one marker.
    ++i;
  }
  return markers;
}

}  // namespace inic::tools
