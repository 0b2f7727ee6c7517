// A compiled view against the document that LoadBinary made of the same file.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <inic/fuzz/checks.h>
#include <inic/ini/ini_file.h>
#include <inic/platform/utf8.h>
#include <inic/stg/compiled_view.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

using test::Quote;

using View = kel::stg::compiled_view;
using OptionalText = std::optional<std::u16string_view>;

std::string QuoteOptional(const OptionalText& text) {
  return text ? Quote(*text) : std::string("nothing");
}

// The value a document gives for a key of the section at a position, by the map's own lookup.
OptionalText DocumentValue(const SectionMap& sections, std::int32_t section,
                           std::u16string_view key) {
  // Find gives -1 for an absent section, and then no key has a value.
  if (section == -1) return std::nullopt;
  const KeyMap& keys = sections.At(static_cast<std::uint32_t>(section)).value.keys;
  const std::int32_t found = keys.Find(key);
  if (found == -1) return std::nullopt;
  return keys.At(static_cast<std::uint32_t>(found)).value;
}

// UTF-8 that decodes back to the same units, or nothing.
std::optional<std::string> ExactUtf8(std::u16string_view text) {
  std::string out(inic::platform::utf8::EncodedLength(text), '\0');
  bool replaced = false;
  inic::platform::utf8::EncodeUtf8(text, out.data(), out.size(), &replaced);
  // A replaced unit would make the bytes spell a different name, so such text is left out of the
  // UTF-8 lookups.
  if (replaced) return std::nullopt;
  return out;
}

// Compares from the outside in: the section count, then for each section its name, its keys in
// order and the lookups by key. Returns the first difference, or an empty string. The counts come
// first because the later steps use the document's positions on the view and the view's on the
// document.
std::string ViewFault(const View& view, const CRaIniFile& document) {
  const SectionMap& sections = document.Sections();
  const std::uint32_t count = sections.Count();
  if (view.section_count() != count) {
    return std::to_string(view.section_count()) + " sections instead of " + std::to_string(count);
  }
  // count is the first position past the end, where each of these calls has to come back empty,
  // false or zero.
  if (view.section_name(count) || view.section_key(count) || view.key_count(count) != 0 ||
      !view.keys(count).empty() || view.find(count, u"") || view.key_at(count, 0)) {
    return "a section past the last one answers";
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& entry = sections.At(i);
    const std::string where = "section " + std::to_string(i) + " " + Quote(entry.key);
    if (view.section_name(i) != OptionalText(*document.GetSectionName(i)) ||
        view.section_key(i) != OptionalText(entry.key)) {
      return where + ": name " + QuoteOptional(view.section_name(i)) + ", key " +
             QuoteOptional(view.section_key(i));
    }
    // A loaded file may repeat a name, and Find gives the highest index that has it, so by_name
    // can differ from i: with sections a, b, a it is 2 while i is 0.
    const std::int32_t by_name = sections.Find(std::u16string_view(entry.key));
    // The longer name is usually a miss, but the document may hold it, as with a and ax, so the
    // expected answer is looked up and not assumed to be -1.
    const std::u16string longer = entry.key + u'x';
    if (view.find_section(entry.key) != by_name ||
        view.find_section(longer) != sections.Find(std::u16string_view(longer)) ||
        view.has_section(entry.key.c_str()) != document.HasSection(entry.key.c_str())) {
      return where + ": found by name at " + std::to_string(view.find_section(entry.key)) +
             " instead of " + std::to_string(by_name);
    }

    const KeyMap& keys = entry.value.keys;
    // Equal sizes are what keep j inside the document's keys in the loop below, which is driven by
    // the view's own range.
    if (view.key_count(i) != keys.Count() || view.keys(i).size() != keys.Count() ||
        view.key_at(i, keys.Count())) {
      return where + ": " + std::to_string(view.key_count(i)) + " keys instead of " +
             std::to_string(keys.Count());
    }
    std::uint32_t j = 0;
    for (const View::key_entry key : view.keys(i)) {
      const auto& expected = keys.At(j);
      const auto at = view.key_at(i, j);
      // Iteration and key_at are two ways to the same entry, so they are held against each other
      // as well as against the document.
      if (key.key != expected.key || key.value != expected.value || !at || at->key != key.key ||
          at->value != key.value) {
        return where + ": key " + std::to_string(j) + " is " + Quote(key.key) + "=" +
               Quote(key.value) + " instead of " + Quote(expected.key) + "=" +
               Quote(expected.value);
      }
      ++j;
    }

    const std::optional<std::string> section_utf8 = ExactUtf8(entry.key);
    for (const auto& key : keys) {
      const std::string what = where + ", key " + Quote(key.key);
      const OptionalText at_position = view.find(i, key.key);
      // Looked up and not taken from key.value: where a loaded section repeats a key, Find gives
      // the last of them, and the view has to choose the same one.
      const OptionalText expected = DocumentValue(sections, static_cast<std::int32_t>(i), key.key);
      if (at_position != expected) {
        return what + ": " + QuoteOptional(at_position) + " instead of " + QuoteOptional(expected);
      }
      const std::u16string miss = key.key + u'x';
      if (view.find(i, miss) != DocumentValue(sections, static_cast<std::int32_t>(i), miss)) {
        return what + ": a longer key answers differently";
      }
      const OptionalText named = view.find(entry.key, key.key);
      // A search by name ends in section by_name, which for a repeated name may be another section
      // than i and may lack this key.
      const OptionalText named_expected = DocumentValue(sections, by_name, key.key);
      if (named != named_expected) {
        return what + ", by section name: " + QuoteOptional(named) + " instead of " +
               QuoteOptional(named_expected);
      }
      const std::u16string_view got = view.get_string(entry.key.c_str(), key.key.c_str(), u"-");
      // Both calls receive NUL-terminated names, so a name with a NUL inside is cut short for
      // both. That is why the expected value is asked of GetString and not taken from
      // named_expected.
      const std::u16string want = document.GetString(entry.key.c_str(), key.key.c_str(), u"-");
      if (got != want)
        return what + ": GetString gives " + Quote(got) + " instead of " + Quote(want);
      const std::optional<std::string> key_utf8 = ExactUtf8(key.key);
      if (section_utf8 && key_utf8) {
        const std::u16string_view by_utf8 = view.get_string(*section_utf8, *key_utf8, u"-");
        const bool unnamed = entry.key.empty() || key.key.empty();
        // An empty section or key name has to give an empty string here, not the default; a key
        // that is merely absent gives "-".
        if (by_utf8 != (unnamed ? u"" : named_expected.value_or(u"-"))) {
          return what + ": GetString by UTF-8 names gives " + Quote(by_utf8);
        }
      }
    }
  }
  return {};
}

}  // namespace

// Takes LoadBinary's verdict on the bytes as the reference for four ways of opening them as a
// view. Each view must accept or refuse as LoadBinary did, and an accepted one must pass
// ViewFault. Returns the first fault, or an empty string.
std::string CompiledViewCheck(Bytes data, const fs::path& scratch) {
  const fs::path input = scratch / "view.bin";
  test::WriteBytes(input, Chars(data));
  const std::u16string path = input.u16string();
  CRaIniFile document;
  const bool loaded = document.LoadBinary(path.c_str());

  // One byte more in front, so that the copy behind it starts at an odd address.
  std::vector<std::uint8_t> shifted(1, 0);
  shifted.insert(shifted.end(), data.begin(), data.end());
  // Both buffers are declared before the views opened on them and so are destroyed after them.
  std::vector<std::uint8_t> aligned(data.begin(), data.end());

  struct Opening {
    const char* how;
    bool opened;
    View view;
  };
  Opening openings[4] = {{"read", false, {}},
                         {"mapped", false, {}},
                         {"from memory", false, {}},
                         {"from unaligned memory", false, {}}};
  openings[0].opened = openings[0].view.open(path.c_str(), View::image_mode::read);
  openings[1].opened = openings[1].view.open(path.c_str(), View::image_mode::map);
  openings[2].opened = openings[2].view.open_memory(aligned.data(), aligned.size());
  // With empty data this is a past-the-end pointer with size 0, which is valid to pass but not to
  // read.
  openings[3].opened = openings[3].view.open_memory(shifted.data() + 1, data.size());
  for (Opening& opening : openings) {
    const std::string how = std::string("a view ") + opening.how;
    if (opening.opened != loaded) {
      return how + (loaded ? " refused a file that LoadBinary loads"
                           : " accepted a file that LoadBinary refuses");
    }
    // A refusal must also leave the view closed, without sections and with the error damaged. The
    // loop then goes on, so that all four openings are tried.
    if (!loaded) {
      if (opening.view.is_open() || opening.view.section_count() != 0 ||
          opening.view.error() != View::open_error::damaged) {
        return how + " holds something after refusing a file";
      }
      continue;
    }
    std::string fault = ViewFault(opening.view, document);
    if (!fault.empty()) return std::string(how).append(": ").append(fault);
  }
  // Without a loaded document there is nothing to hold a moved view against.
  if (!loaded) return {};

  // A moved view answers as it did; the one it left is empty.
  View moved = std::move(openings[0].view);
  if (openings[0].view.is_open() || openings[0].view.section_count() != 0) {
    return "a moved-from view still holds the file";
  }
  std::string fault = ViewFault(moved, document);
  return fault.empty() ? fault : "a moved view: " + fault;
}

}  // namespace fuzz
