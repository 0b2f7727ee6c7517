/*
 * Builds the expected INI document from text or bytes and compares a loaded one with it.
 * LoadMemory picks the decoding and hands the text to Parse, which cuts it into lines and carries
 * the current section from one to the next; ParseLine files what it finds through AddSection and
 * AddKey. The vectors keep document order, and the hash maps beside them give positions in it, so
 * that a repeated name finds its first place.
 */
#include <inic/fuzz/text_model.h>

#include <inic/fuzz/map_invariants.h>
#include <inic/fuzz/oracle_decoding.h>

namespace fuzz {
namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  if (text.empty()) return text;
  // The scans stop where they meet, so text of spaces alone keeps one: three spaces end with first
  // and last both 2.
  std::size_t first = 0, last = text.size() - 1;
  while (text[first] == u' ' && first < last) ++first;
  while (text[last] == u' ' && last > first) --last;
  return text.substr(first, last - first + 1);
}

}  // namespace

void TextModel::Parse(std::u16string_view text) {
  std::optional<std::size_t> current;  // no section: keys are dropped
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // i runs one past the end so that a last line without a terminator is parsed too. CR LF yields
    // an empty line in between, which does nothing.
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\0') {
      ParseLine(text.substr(start, i - start), current);
      start = i + 1;
    }
  }
}

void TextModel::LoadMemory(Bytes bytes) {
  if (bytes.empty()) return;
  if (HasUtf8Mark(bytes)) {
    unicode = false;
    const std::u16string text = DecodeUtf8(bytes.subspan(3));
    // A bare UTF-8 mark leaves loaded as it was, though unicode is already false; a bare UTF-16
    // mark does set loaded.
    if (text.empty()) return;
    Parse(text);
  } else {
    unicode = true;
    Parse(Utf16Le(bytes.subspan(HasUtf16LeMark(bytes) ? 2 : 0)));
  }
  loaded = true;
}

Content TextModel::content() const {
  Content out;
  for (const Section& section : sections_) {
    SectionRecord record{section.name, Fnv1(section.name), section.name, {}};
    for (const auto& [key, value] : section.keys) record.keys.push_back({key, Fnv1(key), value});
    out.push_back(std::move(record));
  }
  return out;
}

void TextModel::ParseLine(std::u16string_view line, std::optional<std::size_t>& current) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char16_t unit = line[pos];
    if (unit == u']' || unit == u'=') {  // skipped at the start of a line
      ++pos;
    } else if (unit == u'[') {
      // In [a[b]k=v both a and b become sections, and k is stored in b.
      const std::size_t end = line.find_first_of(u"[]", pos + 1);
      if (end == std::u16string_view::npos) return;  // unclosed: ignored
      current = AddSection(line.substr(pos + 1, end - pos - 1));
      // A further bracket starts a new name; after the closing one a new line begins.
      pos = line[end] == u'[' ? end : end + 1;
    } else {
      // A leading space already leads here, so " [a]=1" stores the key [a] and opens no section.
      const std::size_t equals = line.find(u'=', pos);
      if (equals != std::u16string_view::npos && current) {
        AddKey(*current, Trimmed(line.substr(pos, equals - pos)), Trimmed(line.substr(equals + 1)));
      }
      return;
    }
  }
}

std::size_t TextModel::AddSection(std::u16string_view name) {
  const auto [it, added] = index_.emplace(std::u16string(name), sections_.size());
  if (added) sections_.push_back({std::u16string(name), {}, {}});
  // A position, not a pointer, because a later push_back may move the sections.
  return it->second;
}

void TextModel::AddKey(std::size_t section_index, std::u16string_view key,
                       std::u16string_view value) {
  Section& section = sections_[section_index];
  const auto [it, added] = section.index.emplace(std::u16string(key), section.keys.size());
  if (added) {
    section.keys.emplace_back(std::u16string(key), std::u16string(value));
  } else {
    // A repeated key keeps its first place but takes the last value.
    section.keys[it->second].second = std::u16string(value);
  }
}

std::string CompareWithModel(const std::string& what, const CRaIniFile& document,
                             const TextModel& model) {
  std::string fault = Differ(what, Dump(model.content()), DumpOf(document));
  if (fault.empty() &&
      (document.IsLoaded() != model.loaded || document.IsUnicode() != model.unicode)) {
    fault = what + ": flags loaded " + std::to_string(document.IsLoaded()) + " unicode " +
            std::to_string(document.IsUnicode()) + ", expected " + std::to_string(model.loaded) +
            " " + std::to_string(model.unicode);
  }
  if (fault.empty()) fault = ChainFaultOf(document, {true, false});
  return fault;
}

}  // namespace fuzz
