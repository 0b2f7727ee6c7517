#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/platform/codepage.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_replacement.h>

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

// The space-separated names of an exclusion list. The caller's list is only read.
std::unordered_set<std::u16string> ExcludedNames(const char16_t* list) {
  std::unordered_set<std::u16string> names;
  if (list == nullptr) return names;
  const std::u16string_view all(list);
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t space = all.find(u' ', start);
    const std::size_t end = space == std::u16string_view::npos ? all.size() : space;
    if (end > start) names.emplace(all.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::size_t HeaderLength(const std::u16string& name) {
  return name.size() + 2 + kLineEnd.size();
}

// At the start of a line a bracket would read back as a header or be skipped; one space before
// such a key, which loading trims off again, keeps the line a key line.
bool NeedsLeadingSpace(const std::u16string& key) {
  return !key.empty() && (key.front() == u'[' || key.front() == u']');
}

std::size_t KeyLineLength(const KeyMap::Entry& entry) {
  return (NeedsLeadingSpace(entry.key) ? 1 : 0) + entry.key.size() + 1 + entry.value.size() +
         kLineEnd.size();
}

char16_t* Put(char16_t* out, std::u16string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

char16_t* PutKeyLine(char16_t* out, const KeyMap::Entry& entry) {
  if (NeedsLeadingSpace(entry.key)) *out++ = u' ';
  out = Put(out, entry.key);
  *out++ = u'=';
  out = Put(out, entry.value);
  return Put(out, kLineEnd);
}

// WriteFile moves at most 4 GiB less one byte per call; larger texts go out in several calls.
bool WriteAll(inic::platform::FileReplacement& file, const void* data, std::size_t size) {
  constexpr std::size_t kMaxCall = std::size_t{1} << 30;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(std::min(size, kMaxCall));
    std::uint32_t written = 0;
    if (!file.Write(bytes, chunk, &written) || written != chunk) {
      return false;
    }
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace

bool CRaIniFile::ToText(std::u16string& out, const char16_t* exclusions) const {
  const auto excluded = ExcludedNames(exclusions);
  out.clear();

  // The lengths of all lines are summed first, so the text is built in one allocation.
  std::vector<bool> included(m_sections.Count());
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < m_sections.Count(); ++i) {
    const auto& entry = m_sections.At(i);
    if (excluded.contains(entry.key)) continue;
    included[i] = true;
    total += HeaderLength(entry.key);
    for (const auto& key : entry.value.keys) total += KeyLineLength(key);
  }
  if (total == 0) return true;

  std::u16string text(total, u'\0');
  char16_t* cursor = text.data();
  for (std::uint32_t i = 0; i < m_sections.Count(); ++i) {
    if (!included[i]) continue;
    const auto& entry = m_sections.At(i);
    *cursor++ = u'[';
    cursor = Put(cursor, entry.key);
    *cursor++ = u']';
    cursor = Put(cursor, kLineEnd);
    for (const auto& key : entry.value.keys) cursor = PutKeyLine(cursor, key);
  }
  out = std::move(text);
  return true;
}

bool CRaIniFile::ToAnsiText(std::string& out, const char16_t* exclusions) const {
  std::u16string text;
  ToText(text, exclusions);
  // The text goes to the conversion up to its first NUL, which the size counts as well.
  const int size = inic::platform::WideCharToMultiByte(inic::platform::CP_ACP, 0, text.c_str(), -1,
                                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const int converted = inic::platform::WideCharToMultiByte(
      inic::platform::CP_ACP, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
  if (converted <= 0) return false;
  bytes.resize(static_cast<std::size_t>(converted) - 1);
  out = std::move(bytes);
  return true;
}

bool CRaIniFile::AppendKeys(std::u16string& out, const IniSection* section) const {
  if (section == nullptr) return false;
  std::size_t total = 0;
  for (const auto& key : section->keys) total += KeyLineLength(key);
  if (total == 0) return true;
  const std::size_t start = out.size();
  out.resize(start + total);
  char16_t* cursor = out.data() + start;
  for (const auto& key : section->keys) cursor = PutKeyLine(cursor, key);
  return true;
}

bool CRaIniFile::SaveTextFile(const std::u16string& path, bool unicode,
                              const char16_t* exclusions) {
  if (path.empty()) return false;

  // The whole text is rendered before anything at the path is touched.
  std::u16string text;
  std::string ansi;
  const void* bytes;
  std::size_t size;
  if (unicode) {
    ToText(text, exclusions);
    bytes = text.data();
    size = text.size() * sizeof(char16_t);
  } else {
    // Writing the empty text in its place would cost the file its content.
    if (!ToAnsiText(ansi, exclusions)) return false;
    bytes = ansi.data();
    size = ansi.size();
  }

  // Nothing replaces the file at the path until every byte has reached the new one.
  inic::platform::FileReplacement file;
  static constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
  if (!file.Open(path.c_str(), (unicode ? sizeof(kByteOrderMark) : 0) + size)) return false;
  if ((unicode && !WriteAll(file, kByteOrderMark, sizeof(kByteOrderMark))) ||
      !WriteAll(file, bytes, size)) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

bool CRaIniFile::SaveAs(const char16_t* path, bool unicode, const char16_t* exclusions) {
  return SaveTextFile(path == nullptr ? std::u16string() : std::u16string(path), unicode,
                      exclusions);
}

bool CRaIniFile::Save() {
  return SaveTextFile(m_path, m_unicode, nullptr);
}
