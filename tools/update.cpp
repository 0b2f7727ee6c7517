#include <inic/tools/update.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <inic/ini/parse_observer.h>
#include <inic/ini/parser.h>
#include <inic/ini/text_encoding.h>
#include <inic/platform/codepage.h>
#include <inic/platform/memory.h>
#include <inic/platform/utf8.h>
#include <inic/tools/changed_marker.h>
#include <inic/tools/encoding_check.h>
#include <inic/tools/findings.h>

namespace inic::tools {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool IsLineEnd(char16_t unit) {
  return unit == u'\r' || unit == u'\n' || unit == u'\0';
}

// A section header or key line of the translation: the line it stands on, from its first unit to
// past its line end, and what it holds. Every other line is a comment, a blank, or a line the
// load ignores (a repeated header among them: its keys go to the section's first header).
struct Line {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t section;       // by index in the translation's document
  std::uint32_t key = kNone;   // by index in its section; kNone for the section's header
  std::uint32_t next = kNone;  // the line of the same key given again
};

// The headers that open a section and the key lines of the parse, with the place they begin
// (their line is found afterwards).
class LineRecorder final : public ParseObserver {
 public:
  LineRecorder(const CRaIniFile& document, const char16_t* text, std::vector<Line>& lines)
      : document_(document), text_(text), lines_(lines) {}

  void OnHeader(std::uint32_t open, std::uint32_t close, IniSection* section) override {
    const SectionMap& sections = document_.Sections();
    if (sections.Count() > keys_.size()) {
      current_ = static_cast<std::uint32_t>(keys_.size());
      keys_.push_back(0);
      lines_.push_back({open, close, current_});
    } else {
      current_ = static_cast<std::uint32_t>(sections.Find(std::u16string_view(section->name)));
    }
  }

  void OnKey(std::uint32_t start, std::uint32_t equals, std::uint32_t end,
             IniSection* section) override {
    // A key before the first header is dropped by the load: a line like a comment.
    if (section == nullptr) return;
    std::uint32_t key = keys_[current_];
    if (section->keys.Count() > key) {
      ++keys_[current_];
    } else {
      key = static_cast<std::uint32_t>(
          section->keys.Find(std::u16string_view(TrimSpaces(text_ + start, equals - start))));
    }
    lines_.push_back({start, end, current_, key});
  }

  void OnUnclosedHeader(std::uint32_t, std::uint32_t) override {}
  void OnIgnored(std::uint32_t, std::uint32_t) override {}

 private:
  const CRaIniFile& document_;
  const char16_t* text_;
  std::vector<Line>& lines_;
  std::vector<std::uint32_t> keys_;  // per section, the keys seen so far
  std::uint32_t current_ = 0;
};

// The translation as text, and how its text positions map to its bytes: lines are cut only at
// line ends, which every encoding inic reads gives as the same units (U+0000, U+000A, U+000D)
// and, outside UTF-16LE, as single bytes of the same values.
class Translation {
 public:
  bool Load(const FileBytes& file, std::string& error) {
    bytes_ = file.data();
    size_ = file.size;
    const auto size = static_cast<std::uint32_t>(file.size);
    encoding_ = EncodingOf(bytes_, size);
    if (encoding_ == TextEncoding::Utf16Le) {
      text_ = reinterpret_cast<const char16_t*>(bytes_ + 2);
      count_ = (size - 2) / 2;
      return true;
    }
    const std::uint32_t skip = encoding_ == TextEncoding::Utf8 ? 3 : 0;
    if (size > skip) {
      const auto* chars = reinterpret_cast<const char*>(bytes_) + skip;
      const std::size_t units = DecodeToUnits(
          decoded_, skip != 0 ? platform::CP_UTF8 : platform::CP_ACP, chars, size - skip);
      if (units == 0) {
        error = "it cannot be decoded in the locale's codeset";
        return false;
      }
      text_ = static_cast<const char16_t*>(decoded_.data());
      count_ = static_cast<std::uint32_t>(units);
    }
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (IsLineEnd(text_[i])) unit_ends_.push_back(i + 1);
    }
    for (std::uint32_t i = skip; i < size; ++i) {
      if (bytes_[i] == '\r' || bytes_[i] == '\n' || bytes_[i] == '\0') byte_ends_.push_back(i + 1);
    }
    if (unit_ends_.size() != byte_ends_.size()) {
      error = "its line ends as decoded are not those of its bytes";
      return false;
    }
    return true;
  }

  const char16_t* text() const { return text_; }
  std::uint32_t count() const { return count_; }
  std::size_t size() const { return size_; }

  std::string_view Mark() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_), ByteOf(0));
  }

  // The bytes of the units [from, to), both of them 0, count or just past a line end.
  std::string_view Bytes(std::uint32_t from, std::uint32_t to) const {
    const std::size_t begin = ByteOf(from);
    return std::string_view(reinterpret_cast<const char*>(bytes_) + begin, ByteOf(to) - begin);
  }

  // Appends units in the translation's encoding; false when its codeset has no form for them.
  bool Encode(std::u16string_view units, std::string& out) const {
    if (units.empty()) return true;
    if (encoding_ == TextEncoding::Utf16Le) {
      for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
      }
      return true;
    }
    if (encoding_ == TextEncoding::Utf8) {
      const std::size_t at = out.size();
      out.resize(at + platform::utf8::EncodedLength(units));
      bool replaced = false;
      platform::utf8::EncodeUtf8(units, out.data() + at, out.size() - at, &replaced);
      return !replaced;
    }
    const int count = static_cast<int>(units.size());
    const int size = platform::WideCharToMultiByte(platform::CP_ACP, 0, units.data(), count,
                                                   nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    bool defaulted = false;
    const int written = platform::WideCharToMultiByte(platform::CP_ACP, 0, units.data(), count,
                                                      out.data() + at, size, nullptr, &defaulted);
    return written == size && !defaulted;
  }

 private:
  std::size_t ByteOf(std::uint32_t position) const {
    if (encoding_ == TextEncoding::Utf16Le) return 2 + std::size_t{position} * 2;
    if (position == count_) return size_;
    if (position == 0) return encoding_ == TextEncoding::Utf8 ? 3 : 0;
    // Lines are mostly asked for in the order of the file: the one after the last is tried first.
    if (hint_ >= unit_ends_.size() || unit_ends_[hint_] != position) {
      hint_ = static_cast<std::size_t>(
          std::lower_bound(unit_ends_.begin(), unit_ends_.end(), position) - unit_ends_.begin());
    }
    return byte_ends_[hint_++];
  }

  const unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  TextEncoding encoding_ = TextEncoding::Codeset;
  platform::LargeBuffer decoded_;
  const char16_t* text_ = nullptr;
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> unit_ends_;  // outside UTF-16LE: past each line end, in units
  std::vector<std::size_t> byte_ends_;    // and in bytes
  mutable std::size_t hint_ = 0;          // where the next line end looked for may be
};

// The line end that new lines take: the translation's first, else the source's.
std::u16string LineEndOf(const char16_t* text, std::uint32_t count, std::u16string_view fallback) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (text[i] == u'\n') return u"\n";
    if (text[i] == u'\r') return i + 1 < count && text[i + 1] == u'\n' ? u"\r\n" : u"\r";
  }
  return fallback.empty() ? std::u16string(u"\r\n") : std::u16string(fallback);
}

// Bytes being put together from the translation's lines and new ones.
class Output {
 public:
  Output(const Translation& translation, const std::u16string& lineEnd, std::string_view start,
         std::size_t expected)
      : translation_(translation), line_end_(lineEnd) {
    bytes_.reserve(expected);
    bytes_ = start;
  }

  // The translation's units [from, to), whole lines.
  void Copy(std::uint32_t from, std::uint32_t to) {
    if (from == to) return;
    EndLine();
    bytes_ += translation_.Bytes(from, to);
    open_ = !IsLineEnd(translation_.text()[to - 1]);
  }

  // A new line; false when the translation's codeset cannot hold it.
  bool Add(std::u16string_view line) {
    EndLine();
    return translation_.Encode(line, bytes_) && translation_.Encode(line_end_, bytes_);
  }

  // Ends a last line that has no line end of its own.
  void EndLine() {
    if (open_) translation_.Encode(line_end_, bytes_);
    open_ = false;
  }

  std::string& bytes() { return bytes_; }

 private:
  const Translation& translation_;
  const std::u16string& line_end_;
  std::string bytes_;
  bool open_ = false;
};

bool WritableSectionName(std::u16string_view name) {
  return std::none_of(name.begin(), name.end(), [](char16_t unit) {
    return IsLineEnd(unit) || unit == u'[' || unit == u']';
  });
}

// Whether "key=" loads as the key: no line end or '=' in it, nothing that loading trims, and a
// bracket at its start kept off the line's start by a space, as the library's text output does.
bool WritableKey(std::u16string_view key) {
  if (key.empty() || TrimSpaces(key.data(), static_cast<std::uint32_t>(key.size())) != key) {
    return false;
  }
  return std::none_of(key.begin(), key.end(),
                      [](char16_t unit) { return IsLineEnd(unit) || unit == u'='; });
}

std::u16string KeyLine(std::u16string_view key) {
  std::u16string line;
  if (key.front() == u'[' || key.front() == u']') line += u' ';
  line += key;
  line += u'=';
  return line;
}

// The entries that a lookup by name finds: a compiled source may hold a name twice.
template <class Map>
bool Found(const Map& map, std::uint32_t index) {
  return map.Find(std::u16string_view(map.At(index).key)) == static_cast<std::int32_t>(index);
}

// The index of key in map, or -1; looked for first where a walk in the same order expects it,
// since a translation mostly follows its source, and a lookup costs a hash of the key.
std::int32_t FindFrom(const KeyMap& map, std::u16string_view key, std::uint32_t& cursor) {
  if (cursor < map.Count() && map.At(cursor).key == key) {
    return static_cast<std::int32_t>(cursor++);
  }
  const std::int32_t found = map.Find(key);
  if (found >= 0) cursor = static_cast<std::uint32_t>(found) + 1;
  return found;
}

// The line (from 1) that position lies on, as a person counts lines.
std::uint64_t LineNumber(const char16_t* text, std::uint32_t position) {
  std::uint64_t line = 1;
  for (std::uint32_t i = 0; i < position; ++i) {
    if (text[i] == u'\n' || text[i] == u'\0' || (text[i] == u'\r' && text[i + 1] != u'\n')) {
      ++line;
    }
  }
  return line;
}

class Updater {
 public:
  Updater(const Translation& translation, const CRaIniFile& document, std::vector<Line>& lines,
          const SectionMap& source, bool repeats, const SectionMap* previous,
          const std::u16string& lineEnd, UpdatedTranslation& result)
      : t_(translation),
        sections_(document.Sections()),
        lines_(lines),
        source_(source),
        repeats_(repeats),
        previous_(previous),
        // About the size of the translation, with room for the keys the source gained.
        out_(translation, lineEnd, translation.Mark(), translation.size() + translation.size() / 8),
        obsolete_(translation, lineEnd, {}, 0),
        result_(result) {
    first_key_.resize(sections_.Count());
    header_.assign(sections_.Count(), kNone);
    std::vector<std::vector<std::uint32_t>> last(sections_.Count());
    for (std::uint32_t s = 0; s < sections_.Count(); ++s) {
      first_key_[s].assign(sections_.At(s).value.keys.Count(), kNone);
      last[s].assign(sections_.At(s).value.keys.Count(), kNone);
    }
    for (std::uint32_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.key == kNone) {
        header_[line.section] = i;
        continue;
      }
      std::uint32_t& previousLine = last[line.section][line.key];
      if (previousLine == kNone) {
        first_key_[line.section][line.key] = i;
      } else {
        lines_[previousLine].next = i;
      }
      previousLine = i;
    }
  }

  bool Run(std::string& error) {
    const std::uint32_t count = t_.count();
    // What comes before the first header stays at the top: it is about the file.
    out_.Copy(0, lines_.empty() ? count : lines_.front().start);
    for (std::uint32_t s = 0; s < source_.Count(); ++s) {
      if ((!repeats_ || Found(source_, s)) && !Section(s, error)) return false;
    }
    for (std::uint32_t s = 0; s < sections_.Count(); ++s) {
      if (source_.Find(std::u16string_view(sections_.At(s).key)) >= 0) continue;
      const KeyMap& keys = sections_.At(s).value.keys;
      Header(obsolete_, s);
      for (std::uint32_t k = 0; k < keys.Count(); ++k) Key(obsolete_, s, k, false);
      result_.moved += keys.Count();
    }
    if (!lines_.empty()) out_.Copy(lines_.back().end, count);
    obsolete_.EndLine();
    result_.text = std::move(out_.bytes());
    result_.obsolete = std::move(obsolete_.bytes());
    return true;
  }

 private:
  // Source section s: its header and keys, in the source's order; the translation's keys that
  // the source has no more go to obsolete.
  bool Section(std::uint32_t s, std::string& error) {
    const auto& entry = source_.At(s);
    const KeyMap& sourceKeys = entry.value.keys;
    const std::int32_t found = sections_.Find(std::u16string_view(entry.key));
    const KeyMap* before = nullptr;
    if (previous_ != nullptr) {
      const std::int32_t old = previous_->Find(std::u16string_view(entry.key));
      if (old >= 0) before = &previous_->At(static_cast<std::uint32_t>(old)).value.keys;
    }
    if (found >= 0) {
      Header(out_, static_cast<std::uint32_t>(found));
    } else if (!WritableSectionName(entry.key) || !out_.Add(u"[" + entry.key + u"]")) {
      error = "section " + Quoted(entry.key) + " of the source cannot be written in it";
      return false;
    }
    const KeyMap* keys =
        found >= 0 ? &sections_.At(static_cast<std::uint32_t>(found)).value.keys : nullptr;
    // The translation's keys that the source has.
    std::vector<bool> kept(keys != nullptr ? keys->Count() : 0);
    std::uint32_t at = 0;
    std::uint32_t atBefore = 0;
    for (std::uint32_t k = 0; k < sourceKeys.Count(); ++k) {
      if (repeats_ && !Found(sourceKeys, k)) continue;
      const auto& sourceKey = sourceKeys.At(k);
      const std::int32_t have = keys != nullptr ? FindFrom(*keys, sourceKey.key, at) : -1;
      if (have >= 0) {
        const auto index = static_cast<std::uint32_t>(have);
        kept[index] = true;
        bool changed = false;
        if (before != nullptr && !keys->At(index).value.empty()) {
          const std::int32_t old = FindFrom(*before, sourceKey.key, atBefore);
          changed =
              old >= 0 && before->At(static_cast<std::uint32_t>(old)).value != sourceKey.value;
        }
        Key(out_, static_cast<std::uint32_t>(found), index, changed);
        continue;
      }
      if (!WritableKey(sourceKey.key) || !out_.Add(KeyLine(sourceKey.key))) {
        error = "key " + Quoted(sourceKey.key) + " of section " + Quoted(entry.key) +
                " of the source cannot be written in it";
        return false;
      }
      ++result_.added;
    }
    if (keys == nullptr) return true;
    const auto index = static_cast<std::uint32_t>(found);
    bool headed = false;
    for (std::uint32_t k = 0; k < keys->Count(); ++k) {
      if (kept[k]) continue;
      if (!headed) {
        // The section's own header, with the lines before it, stays in the translation.
        obsolete_.Add(u"[" + entry.key + u"]");
        headed = true;
      }
      Key(obsolete_, index, k, false);
      ++result_.moved;
    }
    return true;
  }

  // The start of the lines that belong to line i: those since the line before it.
  std::uint32_t BlockStart(std::uint32_t i) const {
    return i == 0 ? lines_[0].start : lines_[i - 1].end;
  }

  void Header(Output& out, std::uint32_t section) {
    const std::uint32_t i = header_[section];
    out.Copy(BlockStart(i), lines_[i].end);
  }

  // Every line of a key, in the order of the file so that the value that counts stays last, each
  // with the lines before it; with changed, the last one after the marker.
  void Key(Output& out, std::uint32_t section, std::uint32_t key, bool changed) {
    for (std::uint32_t i = first_key_[section][key]; i != kNone; i = lines_[i].next) {
      const Line& line = lines_[i];
      const std::uint32_t start = BlockStart(i);
      out.Copy(start, line.start);
      if (changed && line.next == kNone &&
          (start == line.start || !AfterChangedMarker(t_.text(), line.start))) {
        out.Add(kChangedMarker);
        ++result_.marked;
      }
      out.Copy(line.start, line.end);
    }
  }

  const Translation& t_;
  const SectionMap& sections_;
  std::vector<Line>& lines_;
  const SectionMap& source_;
  bool repeats_;  // the source may hold a name twice
  const SectionMap* previous_;
  Output out_;
  Output obsolete_;
  UpdatedTranslation& result_;
  std::vector<std::uint32_t> header_;                  // per section, its first header's line
  std::vector<std::vector<std::uint32_t>> first_key_;  // per section and key, its first line
};

}  // namespace

std::string_view MarkOf(const unsigned char* bytes, std::size_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return "\xFF\xFE";
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return "\xEF\xBB\xBF";
  }
  return "";
}

bool EndsWithLineEnd(std::string_view bytes, std::string_view mark) {
  if (bytes.size() <= mark.size()) return true;
  const auto isEnd = [](char byte) { return byte == '\r' || byte == '\n' || byte == '\0'; };
  if (mark == "\xFF\xFE") {
    return bytes.size() >= 2 && bytes.back() == '\0' && isEnd(bytes[bytes.size() - 2]);
  }
  return isEnd(bytes.back());
}

bool UpdateTranslation(const FileBytes& file, const SectionMap& source, bool sourceRepeats,
                       const SectionMap* previous, std::u16string_view sourceLineEnd,
                       UpdatedTranslation& result, std::string& error) {
  Translation translation;
  if (!translation.Load(file, error)) return false;
  const char16_t* text = translation.text();
  const std::uint32_t count = translation.count();
  CRaIniFile document;
  std::vector<Line> lines;
  LineRecorder recorder(document, text, lines);
  ParseObserved(document, text, count, recorder);
  // Each recorded line from its start to past its line end; lines hold one header or key each.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& line = lines[i];
    while (line.start > 0 && !IsLineEnd(text[line.start - 1])) --line.start;
    if (i > 0 && line.start < lines[i - 1].end) {
      error = "line " + std::to_string(LineNumber(text, line.start)) +
              " holds more than one section header or key; give each a line of its own";
      return false;
    }
    std::uint32_t end = line.end;
    while (end < count && !IsLineEnd(text[end])) ++end;
    if (end < count) end += text[end] == u'\r' && end + 1 < count && text[end + 1] == u'\n' ? 2 : 1;
    line.end = end;
  }
  const std::u16string lineEnd = LineEndOf(text, count, sourceLineEnd);
  Updater updater(translation, document, lines, source, sourceRepeats, previous, lineEnd, result);
  if (!updater.Run(error)) return false;
  result.mark = translation.Mark();
  result.line_end.clear();
  translation.Encode(lineEnd, result.line_end);
  return true;
}

}  // namespace inic::tools
