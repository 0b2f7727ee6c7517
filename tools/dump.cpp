/*
 * Turns a loaded document into what a user sees: bytes for a file or the console, warnings about
 * contents that text would lose, and size figures. The first two take text that is already
 * rendered, while the warnings and figures are worked out from the section map without rendering
 * anything. Their rules on brackets, spaces, line ends and units per line therefore repeat those
 * of the text writer and the loader, and have to change along with them. Nothing is kept between
 * calls, so the functions can be called in any order.
 */
#include <inic/tools/dump.h>

#include <algorithm>
#include <string_view>

#include <inic/platform/utf8.h>
#include <inic/tools/findings.h>

namespace inic::tools {
namespace {

// The length of 3 is given because a view made from the bare literal would stop at the NUL and
// never search for it.
bool HasLineEnd(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// Loading trims U+0020 at both ends, down to one space for a run of spaces alone.
bool LosesSpaces(std::u16string_view text) {
  // The empty case has to come first, as front() and back() need at least one unit. Two spaces are
  // reported, since they would come back as one.
  if (text.empty() || text == u" ") return false;
  return text.front() == u' ' || text.back() == u' ';
}

bool HasLoneSurrogate(std::u16string_view text) {
  return platform::utf8::FindLoneSurrogate(text) != std::u16string_view::npos;
}

// Splits each unit by arithmetic, low byte first, so the result does not depend on the byte order
// of the machine: U+20AC becomes AC 20.
void PutLe16(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
}

}  // namespace

std::string IniFileBytes(const std::u16string& text, bool utf8) {
  if (utf8) return "\xEF\xBB\xBF" + Utf8(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  PutLe16(bytes, text);
  return bytes;
}

std::string ConsoleText(const std::u16string& text) {
  std::string bytes = Utf8(text);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR inside a value stays. Working on bytes
    // is sound because UTF-8 never uses 0x0D within a longer sequence.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

// The checks are independent, so one record can add several lines, in document order.
std::vector<std::string> RoundTripProblems(const SectionMap& sections, bool utf8) {
  std::vector<std::string> problems;
  if (utf8 && sections.Count() == 0) {
    problems.push_back(
        "a document without sections is a UTF-8 file without text, which inic "
        "does not compile");
  }
  for (std::uint32_t s = 0; s < sections.Count(); ++s) {
    const auto& section = sections.At(s);
    const std::string where = "section " + std::to_string(s + 1) + " " + Quoted(section.key);
    const auto problem = [&](const std::string& what) {
      problems.push_back(std::string(where).append(": ").append(what));
    };
    if (section.hash != HashWide(section.key)) {
      problem(
          "its stored hash is not the hash of its key; compiling the text stores the right one");
    }
    // An index other than s means the lookup settled on another record with this key, so the
    // record it does return gets no line. A negative result is a miss and is passed over here.
    const std::int32_t found = sections.Find(std::u16string_view(section.key));
    if (found >= 0 && found != static_cast<std::int32_t>(s)) {
      problem("given twice; compiling the text merges it into the first");
    }
    if (section.value.name != section.key) {
      problem("its name " + Quoted(section.value.name) +
              " differs from its key; the text holds the key only");
    }
    if (HasLineEnd(section.key))
      problem("its name holds a line end or NUL, which splits the header");
    if (section.key.find_first_of(u"[]") != std::u16string::npos) {
      problem("its name holds a bracket, which ends the header early");
    }
    // Asked only for UTF-8, because the UTF-16 form writes each unit as it stands.
    if (utf8 && HasLoneSurrogate(section.key)) {
      problem("its name holds an unpaired surrogate, written as U+FFFD in UTF-8");
    }
    const KeyMap& keys = section.value.keys;
    for (std::uint32_t k = 0; k < keys.Count(); ++k) {
      const auto& key = keys.At(k);
      // Goes through problem, so that the line names the section as well as the key.
      const auto keyProblem = [&](const std::string& what) {
        problem("key " + Quoted(key.key) + " " + what);
      };
      if (key.hash != HashWide(key.key)) {
        keyProblem(
            "has a stored hash that is not the hash of the key; compiling the text stores "
            "the right one");
      }
      const std::int32_t first = keys.Find(std::u16string_view(key.key));
      if (first >= 0 && first != static_cast<std::int32_t>(k)) {
        keyProblem("is given twice; compiling the text keeps the last value in the first place");
      }
      if (key.key.empty()) keyProblem("is empty, which no key line can give");
      if (key.key.find(u'=') != std::u16string::npos)
        keyProblem("holds '=', which ends the key early");
      if (HasLineEnd(key.key)) keyProblem("holds a line end or NUL, which splits its line");
      if (LosesSpaces(key.key)) keyProblem("begins or ends with a space, which loading trims");
      if (HasLineEnd(key.value))
        keyProblem("has a value holding a line end or NUL, which splits its line");
      if (LosesSpaces(key.value)) {
        keyProblem("has a value that begins or ends with a space, which loading trims");
      }
      if (utf8 && (HasLoneSurrogate(key.key) || HasLoneSurrogate(key.value))) {
        keyProblem("holds an unpaired surrogate, written as U+FFFD in UTF-8");
      }
    }
  }
  return problems;
}

std::string Statistics(const SectionMap& sections, std::uint64_t fileBytes) {
  // Keeps the section's index because sorting loses its position; units are UTF-16 units, doubled
  // to bytes only when printed.
  struct Size {
    std::uint32_t index;
    std::uint64_t keys;
    std::uint64_t units;
  };
  std::vector<Size> sizes;
  std::uint64_t keys = 0;
  std::uint64_t units = 0;
  for (std::uint32_t s = 0; s < sections.Count(); ++s) {
    const auto& section = sections.At(s);
    // The 4 units are the two brackets, CR and LF of the header line.
    Size size{s, section.value.keys.Count(), section.key.size() + 4};
    for (const auto& key : section.value.keys) {
      // A key that begins with a bracket is written after a space (see ToText).
      const bool spaced = !key.key.empty() && (key.key.front() == u'[' || key.key.front() == u']');
      // The 3 units are '=', CR and LF. Section "ab" holding k=12 comes to 6 + 6 = 12 units, or 24
      // bytes.
      size.units += key.key.size() + key.value.size() + 3 + (spaced ? 1 : 0);
    }
    keys += size.keys;
    units += size.units;
    sizes.push_back(size);
  }
  std::string out = "file: " + std::to_string(fileBytes) + " bytes\n";
  out += "sections: " + std::to_string(sections.Count()) + "\n";
  out += "keys: " + std::to_string(keys) + "\n";
  // The 2 extra bytes are the byte order mark, which belongs to the file and to no section.
  out += "text: " + std::to_string(units * 2 + 2) + " bytes as UTF-16LE INI text\n";
  // Stable, so sections of equal size stay in document order.
  std::stable_sort(sizes.begin(), sizes.end(),
                   [](const Size& a, const Size& b) { return a.units > b.units; });
  if (!sizes.empty()) out += "largest sections:\n";
  for (std::size_t i = 0; i < sizes.size() && i < 5; ++i) {
    out += "  " + Quoted(sections.At(sizes[i].index).key) + ": " + std::to_string(sizes[i].keys) +
           (sizes[i].keys == 1 ? " key, " : " keys, ") + std::to_string(sizes[i].units * 2) +
           " bytes\n";
  }
  return out;
}

}  // namespace inic::tools
