#include "fuzz/properties.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ini/ini_file.h"
#include "ini/ordered_hash_map.h"
#include "platform/utf8.h"
#include "stg/compiled_view.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// ---- What a document holds, in a form that documents, models and files all reduce to.

struct KeyRecord {
  std::u16string key;
  std::uint32_t hash;
  std::u16string value;
};

struct SectionRecord {
  std::u16string key;
  std::uint32_t hash;
  std::u16string name;
  std::vector<KeyRecord> keys;
};

using Content = std::vector<SectionRecord>;

// FNV-1 over UTF-16 units, written out again so the model does not lean on the code under test.
std::uint32_t Fnv1(std::u16string_view units) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char16_t unit : units) h = (h * 0x01000193u) ^ unit;
  return h;
}

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string Dump(const Content& content) {
  std::string out;
  for (const SectionRecord& section : content) {
    out += Quote(section.key) + "#" + Hex(section.hash) + "=" + Quote(section.name) + "{";
    for (const KeyRecord& key : section.keys) {
      out += Quote(key.key) + "#" + Hex(key.hash) + ":" + Quote(key.value) + ",";
    }
    out += "} ";
  }
  return out;
}

// Empty when expected and actual agree, else both around their first difference.
std::string Differ(const std::string& what, const std::string& expected,
                   const std::string& actual) {
  if (expected == actual) return {};
  const auto first = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
      expected.begin());
  const std::size_t from = first < 120 ? 0 : first - 120;
  return what + ": differs at character " + std::to_string(first) + "\n  expected: ..." +
         expected.substr(from, 400) + "\n  actual:   ..." + actual.substr(from, 400);
}

Content ContentOf(const SectionMap& sections) {
  Content content;
  for (const auto& entry : sections) {
    SectionRecord section{entry.key, entry.hash, entry.value.name, {}};
    for (const auto& key : entry.value.keys) section.keys.push_back({key.key, key.hash, key.value});
    content.push_back(std::move(section));
  }
  return content;
}

std::string DumpOf(const CRaIniFile& document) {
  return Dump(ContentOf(document.Sections()));
}

// Everything a map holds, its chains and reserved room included.
template <class V>
void AppendStructure(std::string& out, const OrderedHashMap<V>& map) {
  out += "buckets " + std::to_string(map.BucketCount()) + " [";
  for (const std::int32_t head : map.Buckets()) out += std::to_string(head) + " ";
  out += "] capacity " + std::to_string(map.Capacity()) + "\n";
  for (const auto& entry : map) {
    out += Quote(entry.key) + "#" + Hex(entry.hash) + " next " + std::to_string(entry.next);
    if constexpr (std::is_same_v<V, IniSection>) {
      out += " name " + Quote(entry.value.name) + " keys ";
      AppendStructure(out, entry.value.keys);
    } else {
      out += " value " + Quote(entry.value) + "\n";
    }
  }
}

std::string StructureOf(const CRaIniFile& document) {
  std::string out = document.IsLoaded() ? "loaded " : "not loaded ";
  out += document.IsUnicode() ? "unicode\n" : "not unicode\n";
  AppendStructure(out, document.Sections());
  return out;
}

// ---- The map's invariants.

struct ChainRules {
  bool hashes_match_keys;  // every hash is FNV-1 of its key, and keys are unique (text loads)
  bool exact_buckets;      // BucketCountFor(count), none when empty (compiled loads)
};

template <class V>
std::string ChainFault(const OrderedHashMap<V>& map, ChainRules rules, const std::string& where) {
  const std::uint32_t count = map.Count();
  const std::uint32_t buckets = map.BucketCount();
  if (count == 0) {
    if (rules.exact_buckets && buckets != 0) return where + ": an empty map keeps its buckets";
    return {};
  }
  const bool power_of_two = buckets >= 4 && (buckets & (buckets - 1)) == 0;
  if (!power_of_two || buckets < BucketCountFor(count) ||
      (rules.exact_buckets && buckets != BucketCountFor(count))) {
    return where + ": " + std::to_string(buckets) + " buckets for " + std::to_string(count) +
           " entries";
  }
  std::vector<bool> seen(count);
  std::uint32_t linked = 0;
  for (std::uint32_t b = 0; b < buckets; ++b) {
    std::int64_t previous = std::int64_t{count};
    for (std::int32_t i = map.Buckets()[b]; i != -1;
         i = map.At(static_cast<std::uint32_t>(i)).next) {
      if (i < 0 || i >= previous) {
        return where + ": chain " + std::to_string(b) + " holds " + std::to_string(i) + " after " +
               std::to_string(previous);
      }
      const auto index = static_cast<std::uint32_t>(i);
      if (map.At(index).hash % buckets != b) {
        return where + ": entry " + std::to_string(i) + " on chain " + std::to_string(b);
      }
      seen[index] = true;
      ++linked;
      previous = i;
    }
  }
  if (linked != count) {
    return where + ": " + std::to_string(linked) + " of " + std::to_string(count) +
           " entries on chains";
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& entry = map.At(i);
    if (rules.hashes_match_keys && entry.hash != Fnv1(entry.key)) {
      return where + ": entry " + std::to_string(i) + " has a hash that is not its key's";
    }
    // Of equal keys with equal hashes the later entry is the one found.
    HashedKey probe;
    probe.key = entry.key;
    probe.hash = entry.hash;
    const std::int32_t found = map.Find(probe);
    if (found < static_cast<std::int32_t>(i) ||
        (rules.hashes_match_keys && found != static_cast<std::int32_t>(i))) {
      return where + ": entry " + std::to_string(i) + " " + Quote(entry.key) + " is found at " +
             std::to_string(found);
    }
  }
  return {};
}

std::string ChainFaultOf(const CRaIniFile& document, ChainRules rules) {
  const SectionMap& sections = document.Sections();
  std::string fault = ChainFault(sections, rules, "sections");
  for (std::uint32_t i = 0; fault.empty() && i < sections.Count(); ++i) {
    fault = ChainFault(sections.At(i).value.keys, rules, "keys of section " + std::to_string(i));
  }
  return fault;
}

// ---- A model of the text format, written from its rules line by line rather than as the
// parser's state machine.

// UTF-8 with every maximal invalid subpart replaced by one U+FFFD.
std::u16string DecodeUtf8(Bytes bytes) {
  std::u16string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    std::uint32_t code = lead & (0x7Fu >> length);
    std::size_t j = i + 1;
    for (; j < i + length && j < bytes.size(); ++j) {
      const std::uint8_t next = bytes[j];
      if (next < low || next > high) break;
      code = (code << 6) | (next & 0x3Fu);
      low = 0x80;
      high = 0xBF;
    }
    if (j - i < length) {
      out += u'\uFFFD';
    } else if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i = j;
  }
  return out;
}

std::u16string Utf16Le(Bytes bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return out;
}

bool HasUtf16LeMark(Bytes bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
}
bool HasUtf8Mark(Bytes bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

std::u16string_view Trimmed(std::u16string_view text) {
  if (text.empty()) return text;
  std::size_t first = 0, last = text.size() - 1;
  while (text[first] == u' ' && first < last) ++first;
  while (text[last] == u' ' && last > first) --last;
  return text.substr(first, last - first + 1);
}

class TextModel {
 public:
  // The document's flags, as the loads set them.
  bool loaded = false;
  bool unicode = true;

  void Parse(std::u16string_view text) {
    std::optional<std::size_t> current;  // no section: keys are dropped
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\0') {
        ParseLine(text.substr(start, i - start), current);
        start = i + 1;
      }
    }
  }

  // What LoadFromMemory does with the bytes.
  void LoadMemory(Bytes bytes) {
    if (bytes.empty()) return;
    if (HasUtf8Mark(bytes)) {
      unicode = false;
      const std::u16string text = DecodeUtf8(bytes.subspan(3));
      if (text.empty()) return;
      Parse(text);
    } else {
      unicode = true;
      Parse(Utf16Le(bytes.subspan(HasUtf16LeMark(bytes) ? 2 : 0)));
    }
    loaded = true;
  }

  Content content() const {
    Content out;
    for (const Section& section : sections_) {
      SectionRecord record{section.name, Fnv1(section.name), section.name, {}};
      for (const auto& [key, value] : section.keys) record.keys.push_back({key, Fnv1(key), value});
      out.push_back(std::move(record));
    }
    return out;
  }
  bool empty() const { return sections_.empty(); }

 private:
  struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    std::unordered_map<std::u16string, std::size_t> index;
  };

  void ParseLine(std::u16string_view line, std::optional<std::size_t>& current) {
    std::size_t pos = 0;
    while (pos < line.size()) {
      const char16_t unit = line[pos];
      if (unit == u']' || unit == u'=') {  // skipped at the start of a line
        ++pos;
      } else if (unit == u'[') {
        const std::size_t end = line.find_first_of(u"[]", pos + 1);
        if (end == std::u16string_view::npos) return;  // unclosed: ignored
        current = AddSection(line.substr(pos + 1, end - pos - 1));
        // A further bracket starts a new name; after the closing one a new line begins.
        pos = line[end] == u'[' ? end : end + 1;
      } else {
        const std::size_t equals = line.find(u'=', pos);
        if (equals != std::u16string_view::npos && current) {
          AddKey(*current, Trimmed(line.substr(pos, equals - pos)),
                 Trimmed(line.substr(equals + 1)));
        }
        return;
      }
    }
  }

  std::size_t AddSection(std::u16string_view name) {
    const auto [it, added] = index_.emplace(std::u16string(name), sections_.size());
    if (added) sections_.push_back({std::u16string(name), {}, {}});
    return it->second;
  }

  void AddKey(std::size_t section_index, std::u16string_view key, std::u16string_view value) {
    Section& section = sections_[section_index];
    const auto [it, added] = section.index.emplace(std::u16string(key), section.keys.size());
    if (added) {
      section.keys.emplace_back(std::u16string(key), std::u16string(value));
    } else {
      section.keys[it->second].second = std::u16string(value);
    }
  }

  std::vector<Section> sections_;
  std::unordered_map<std::u16string, std::size_t> index_;
};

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

// ---- The compiled document format, decoded independently of the storage library.

class CompiledReader {
 public:
  explicit CompiledReader(Bytes bytes) : bytes_(bytes) {}

  // The records, or nothing when the bytes end before they do.
  std::optional<Content> Read() {
    Content content;
    std::uint32_t sections = 0;
    if (!Number(sections) || !Room(std::uint64_t{sections} * 16)) return std::nullopt;
    for (std::uint32_t s = 0; s < sections; ++s) {
      SectionRecord section{};
      std::uint32_t keys = 0;
      if (!Number(section.hash) || !Text(section.key) || !Text(section.name) || !Number(keys) ||
          !Room(std::uint64_t{keys} * 12)) {
        return std::nullopt;
      }
      for (std::uint32_t k = 0; k < keys; ++k) {
        KeyRecord key{};
        if (!Number(key.hash) || !Text(key.key) || !Text(key.value)) return std::nullopt;
        section.keys.push_back(std::move(key));
      }
      content.push_back(std::move(section));
    }
    return content;
  }

  std::size_t consumed() const { return offset_; }

 private:
  bool Room(std::uint64_t size) const { return size <= bytes_.size() - offset_; }

  bool Number(std::uint32_t& value) {
    if (!Room(4)) return false;
    value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | bytes_[offset_ + static_cast<std::size_t>(i)];
    offset_ += 4;
    return true;
  }

  bool Text(std::u16string& text) {
    std::uint32_t length = 0;
    if (!Number(length) || !Room(std::uint64_t{length} * 2)) return false;
    text = Utf16Le(bytes_.subspan(offset_, std::size_t{length} * 2));
    offset_ += std::size_t{length} * 2;
    return true;
  }

  Bytes bytes_;
  std::size_t offset_ = 0;
};

std::uint64_t CompiledSize(const Content& content) {
  std::uint64_t size = 4;
  for (const SectionRecord& section : content) {
    size += 16 + 2 * (section.key.size() + section.name.size());
    for (const KeyRecord& key : section.keys) size += 12 + 2 * (key.key.size() + key.value.size());
  }
  return size;
}

// ---- Files.

void WriteFileBytes(const fs::path& file, Bytes bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write the scratch file " + file.string());
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in the scratch directory other than the given ones: what a save left behind.
std::string Leftovers(const fs::path& scratch, const std::set<std::string>& expected) {
  std::string out;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    if (!expected.contains(name)) out += " " + name;
  }
  return out.empty() ? out : "left behind in the output's directory:" + out;
}

// The C locale for the length of a check, whose ANSI code page it then is.
class CLocale {
 public:
  CLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current == nullptr ? "C" : current;
    std::setlocale(LC_ALL, "C");
  }
  ~CLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  std::string saved_;
};

template <class Body>
std::string Guarded(Body body) {
  try {
    return body();
  } catch (const std::exception& error) {
    return std::string("unexpected exception: ") + error.what();
  }
}

// ---- The checks.

std::string TextMemory(Bytes data) {
  const auto size = static_cast<std::uint32_t>(data.size());
  TextModel model;
  model.LoadMemory(data);
  CRaIniFile document;
  const bool result = document.LoadFromMemory(data.data(), size);
  if (result != !model.empty()) return "LoadFromMemory returned " + std::to_string(result);
  std::string fault = CompareWithModel("LoadFromMemory", document, model);
  if (!fault.empty()) return fault;

  // The same text again finds every section and key in place, with the value it has.
  if (document.LoadFromMemory(data.data(), size) != result) return "a second load's result";
  fault = CompareWithModel("the same bytes loaded twice", document, model);
  if (!fault.empty()) return fault;

  // A load that follows another merges into what is there.
  const Bytes first = data.first(data.size() / 2);
  const Bytes second = data.subspan(data.size() / 2);
  TextModel merged;
  merged.LoadMemory(first);
  merged.LoadMemory(second);
  CRaIniFile both;
  both.LoadFromMemory(first.data(), static_cast<std::uint32_t>(first.size()));
  if (both.LoadFromMemory(second.data(), static_cast<std::uint32_t>(second.size())) !=
      !merged.empty()) {
    return "the merging load's result";
  }
  return CompareWithModel("halves loaded one after the other", both, merged);
}

std::string TextFile(Bytes data, const fs::path& scratch) {
  static constexpr std::uint8_t kMarks[3][3] = {{}, {0xFF, 0xFE}, {0xEF, 0xBB, 0xBF}};
  static constexpr std::size_t kMarkSizes[3] = {0, 2, 3};
  const std::size_t choice = data.empty() ? 0 : std::size_t{data[0]} % 3;
  std::vector<std::uint8_t> bytes(kMarks[choice], kMarks[choice] + kMarkSizes[choice]);
  if (!data.empty()) bytes.insert(bytes.end(), data.begin() + 1, data.end());
  const Bytes file(bytes);
  const fs::path path = scratch / "input.ini";
  WriteFileBytes(path, file);

  const CLocale c_locale;
  TextModel model;
  bool expected = false;
  if (!file.empty()) {
    model.loaded = true;
    model.unicode = HasUtf16LeMark(file);
    if (model.unicode) {
      model.Parse(Utf16Le(file.subspan(2)));
      expected = true;
    } else {
#ifdef _WIN32
      // The ANSI code page is the system's, whatever the C library's locale.
      const auto* chars = reinterpret_cast<const char*>(file.data());
      const std::u16string text =
          HasUtf8Mark(file) ? DecodeUtf8(file.subspan(3))
                            : MultiByteToWide(0, chars, static_cast<std::uint32_t>(file.size()));
#else
      // The C locale's codeset counts as UTF-8.
      const std::u16string text = DecodeUtf8(file.subspan(HasUtf8Mark(file) ? 3 : 0));
#endif
      expected = !text.empty();
      model.Parse(text);
    }
  }

  CRaIniFile document;
  const std::u16string wide = path.u16string();
  if (document.Open(wide.c_str()) != expected) return "Open returned " + std::to_string(!expected);
  std::string fault = CompareWithModel("Open", document, model);
  if (!fault.empty()) return fault;
  if (document.GetPath() != wide) return "Open did not record the path";

  // A document reads text from a file at most once.
  const std::string before = StructureOf(document);
  if (document.Open(wide.c_str())) return "a second Open returned true";
  return Differ("a second Open", before, StructureOf(document));
}

// A document with content and with the varied bucket counts of earlier edits.
void FillEarlier(CRaIniFile& document) {
  static const std::u16string text = u"[first]\r\na=1\r\nb=2\r\n[gone]\r\nq=\r\n[third]\r\nx=y\r\n";
  document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size() * 2));
  document.SetString(u"third", u"z", u"new");
  document.DeleteSectionAt(1);
  document.SetString(u"fourth", u"k", nullptr);
}

std::string CompiledLoad(Bytes data, const fs::path& scratch) {
  const fs::path input = scratch / "input.bin";
  WriteFileBytes(input, data);
  CRaIniFile document;
  FillEarlier(document);
  const std::string before = StructureOf(document);
  const bool loaded_before = document.IsLoaded(), unicode_before = document.IsUnicode();

  CompiledReader reader(data);
  const std::optional<Content> expected = reader.Read();
  const bool result = document.LoadBinary(input.u16string().c_str());
  if (!expected) {
    if (result) return "LoadBinary accepted a file that ends before its records do";
    return Differ("a refused LoadBinary changed the document", before, StructureOf(document));
  }
  if (!result) return "LoadBinary refused a complete file";
  std::string fault = Differ("LoadBinary", Dump(*expected), DumpOf(document));
  if (fault.empty()) fault = ChainFaultOf(document, {false, true});
  if (!fault.empty()) return fault;
  if (document.IsLoaded() != loaded_before || document.IsUnicode() != unicode_before) {
    return "LoadBinary changed the document's flags";
  }

  // What was read is saved back byte for byte; bytes after the last record are not.
  const fs::path output = scratch / "resaved.bin";
  document.SaveBinary(output.u16string().c_str());
  const std::vector<std::uint8_t> saved = ReadFileBytes(output);
  const Bytes read = data.first(reader.consumed());
  if (!std::equal(saved.begin(), saved.end(), read.begin(), read.end())) {
    return "saving a loaded file gives " + std::to_string(saved.size()) + " other bytes than the " +
           std::to_string(read.size()) + " read";
  }
  return Leftovers(scratch, {"input.bin", "resaved.bin"});
}

std::string RoundTrip(Bytes data, const fs::path& scratch) {
  CRaIniFile document;
  document.LoadFromMemory(data.data(), static_cast<std::uint32_t>(data.size()));
  const Content content = ContentOf(document.Sections());
  const std::string dump = Dump(content);

  const fs::path output = scratch / "round.bin";
  document.SaveBinary(output.u16string().c_str());
  std::string fault = Differ("SaveBinary changed the document", dump, DumpOf(document));
  if (!fault.empty()) return fault;
  const std::uint64_t size = fs::file_size(output);
  if (size != CompiledSize(content)) {
    return "SaveBinary wrote " + std::to_string(size) + " bytes instead of " +
           std::to_string(CompiledSize(content));
  }
  fault = Leftovers(scratch, {"round.bin"});
  if (!fault.empty()) return fault;

  CRaIniFile loaded;
  if (!loaded.LoadBinary(output.u16string().c_str())) return "LoadBinary refused a saved file";
  fault = Differ("SaveBinary then LoadBinary", dump, DumpOf(loaded));
  if (fault.empty()) fault = ChainFaultOf(loaded, {true, true});
  if (!fault.empty()) return fault;

  std::u16string text;
  document.ToText(text, nullptr);
  CRaIniFile reparsed;
  reparsed.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  fault = Differ("ToText then Parse", dump, DumpOf(reparsed));
  if (!fault.empty()) return fault;
  std::u16string again;
  reparsed.ToText(again, nullptr);
  if (again != text) return "ToText of the parsed text differs from the text";
  return {};
}

// ---- A compiled view against the document that LoadBinary made of the same file.

using View = kel::stg::CompiledView;
using OptionalText = std::optional<std::u16string_view>;

std::string QuoteOptional(const OptionalText& text) {
  return text ? Quote(*text) : std::string("nothing");
}

// The value a document gives for a key of the section at a position, by the map's own lookup.
OptionalText DocumentValue(const SectionMap& sections, std::int32_t section,
                           std::u16string_view key) {
  if (section == -1) return std::nullopt;
  const KeyMap& keys = sections.At(static_cast<std::uint32_t>(section)).value.keys;
  const std::int32_t found = keys.Find(key);
  if (found == -1) return std::nullopt;
  return keys.At(static_cast<std::uint32_t>(found)).value;
}

// UTF-8 that decodes back to the same units, or nothing.
std::optional<std::string> ExactUtf8(std::u16string_view text) {
  std::string out(platform::utf8::EncodedLength(text), '\0');
  bool replaced = false;
  platform::utf8::EncodeUtf8(text, out.data(), out.size(), &replaced);
  if (replaced) return std::nullopt;
  return out;
}

std::string ViewFault(const View& view, const CRaIniFile& document) {
  const SectionMap& sections = document.Sections();
  const std::uint32_t count = sections.Count();
  if (view.SectionCount() != count) {
    return std::to_string(view.SectionCount()) + " sections instead of " + std::to_string(count);
  }
  if (view.SectionName(count) || view.SectionKey(count) || view.KeyCount(count) != 0 ||
      !view.Keys(count).empty() || view.Find(count, u"") || view.KeyAt(count, 0)) {
    return "a section past the last one answers";
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& entry = sections.At(i);
    const std::string where = "section " + std::to_string(i) + " " + Quote(entry.key);
    if (view.SectionName(i) != OptionalText(*document.GetSectionName(i)) ||
        view.SectionKey(i) != OptionalText(entry.key)) {
      return where + ": name " + QuoteOptional(view.SectionName(i)) + ", key " +
             QuoteOptional(view.SectionKey(i));
    }
    const std::int32_t by_name = sections.Find(std::u16string_view(entry.key));
    const std::u16string longer = entry.key + u'x';
    if (view.FindSection(entry.key) != by_name ||
        view.FindSection(longer) != sections.Find(std::u16string_view(longer)) ||
        view.HasSection(entry.key.c_str()) != document.HasSection(entry.key.c_str())) {
      return where + ": found by name at " + std::to_string(view.FindSection(entry.key)) +
             " instead of " + std::to_string(by_name);
    }

    const KeyMap& keys = entry.value.keys;
    if (view.KeyCount(i) != keys.Count() || view.Keys(i).size() != keys.Count() ||
        view.KeyAt(i, keys.Count())) {
      return where + ": " + std::to_string(view.KeyCount(i)) + " keys instead of " +
             std::to_string(keys.Count());
    }
    std::uint32_t j = 0;
    for (const View::KeyEntry key : view.Keys(i)) {
      const auto& expected = keys.At(j);
      const auto at = view.KeyAt(i, j);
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
      const OptionalText at_position = view.Find(i, key.key);
      const OptionalText expected = DocumentValue(sections, static_cast<std::int32_t>(i), key.key);
      if (at_position != expected) {
        return what + ": " + QuoteOptional(at_position) + " instead of " + QuoteOptional(expected);
      }
      const std::u16string miss = key.key + u'x';
      if (view.Find(i, miss) != DocumentValue(sections, static_cast<std::int32_t>(i), miss)) {
        return what + ": a longer key answers differently";
      }
      const OptionalText named = view.Find(entry.key, key.key);
      const OptionalText named_expected = DocumentValue(sections, by_name, key.key);
      if (named != named_expected) {
        return what + ", by section name: " + QuoteOptional(named) + " instead of " +
               QuoteOptional(named_expected);
      }
      const std::u16string_view got = view.GetString(entry.key.c_str(), key.key.c_str(), u"-");
      const std::u16string want = document.GetString(entry.key.c_str(), key.key.c_str(), u"-");
      if (got != want)
        return what + ": GetString gives " + Quote(got) + " instead of " + Quote(want);
      const std::optional<std::string> key_utf8 = ExactUtf8(key.key);
      if (section_utf8 && key_utf8) {
        const std::u16string_view by_utf8 = view.GetString(*section_utf8, *key_utf8, u"-");
        if (by_utf8 != named_expected.value_or(u"-")) {
          return what + ": GetString by UTF-8 names gives " + Quote(by_utf8);
        }
      }
    }
  }
  return {};
}

std::string CompiledViewCheck(Bytes data, const fs::path& scratch) {
  const fs::path input = scratch / "view.bin";
  WriteFileBytes(input, data);
  const std::u16string path = input.u16string();
  CRaIniFile document;
  const bool loaded = document.LoadBinary(path.c_str());

  // One byte more in front, so that the copy behind it starts at an odd address.
  std::vector<std::uint8_t> shifted(1, 0);
  shifted.insert(shifted.end(), data.begin(), data.end());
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
  openings[0].opened = openings[0].view.Open(path.c_str(), View::Image::Read);
  openings[1].opened = openings[1].view.Open(path.c_str(), View::Image::Map);
  openings[2].opened = openings[2].view.OpenMemory(aligned.data(), aligned.size());
  openings[3].opened = openings[3].view.OpenMemory(shifted.data() + 1, data.size());
  for (Opening& opening : openings) {
    const std::string how = std::string("a view ") + opening.how;
    if (opening.opened != loaded) {
      return how + (loaded ? " refused a file that LoadBinary loads"
                           : " accepted a file that LoadBinary refuses");
    }
    if (!loaded) {
      if (opening.view.IsOpen() || opening.view.SectionCount() != 0 ||
          opening.view.error() != View::Error::Damaged) {
        return how + " holds something after refusing a file";
      }
      continue;
    }
    std::string fault = ViewFault(opening.view, document);
    if (!fault.empty()) return how + ": " + fault;
  }
  if (!loaded) return {};

  // A moved view answers as it did; the one it left is empty.
  View moved = std::move(openings[0].view);
  if (openings[0].view.IsOpen() || openings[0].view.SectionCount() != 0) {
    return "a moved-from view still holds the file";
  }
  std::string fault = ViewFault(moved, document);
  return fault.empty() ? fault : "a moved view: " + fault;
}

constexpr Target kTargets[] = {
    {"text_memory", CheckTextMemory},     {"text_file", CheckTextFile},
    {"compiled_load", CheckCompiledLoad}, {"round_trip", CheckRoundTrip},
    {"compiled_view", CheckCompiledView},
};

}  // namespace

std::string CheckTextMemory(Bytes data, const fs::path&) {
  return Guarded([&] { return TextMemory(data); });
}

std::string CheckTextFile(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return TextFile(data, scratch); });
}

std::string CheckCompiledLoad(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return CompiledLoad(data, scratch); });
}

std::string CheckRoundTrip(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return RoundTrip(data, scratch); });
}

std::string CheckCompiledView(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return CompiledViewCheck(data, scratch); });
}

std::span<const Target> Targets() {
  return kTargets;
}

}  // namespace fuzz
