#include <string>
#include <string_view>
#include <utility>

#include <inic/ini/escapes.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/map_access.h>
#include <inic/ini/number_text.h>

namespace {

bool IsNullOrEmpty(const char16_t* text) {
  return text == nullptr || *text == u'\0';
}

}  // namespace

std::u16string CRaIniFile::GetPath() const {
  return m_path;
}

std::u16string CRaIniFile::GetString(const char16_t* section, const char16_t* key,
                                     const char16_t* def, bool unescape) const {
  if (IsNullOrEmpty(section) || IsNullOrEmpty(key)) return std::u16string();
  const IniSection* found = FindSection(section);
  const std::int32_t index = found == nullptr ? -1 : found->keys.Find(key);
  // The default is the caller's text and is never unescaped.
  if (index == -1) return def == nullptr ? std::u16string() : std::u16string(def);
  std::u16string value = found->keys.At(static_cast<std::uint32_t>(index)).value;
  if (unescape) inic::ExpandEscapes(value);
  return value;
}

std::int32_t CRaIniFile::GetInt(const char16_t* section, const char16_t* key,
                                std::int32_t def) const {
  const std::u16string value = GetString(section, key, u"", false);
  if (value.empty()) return def;
  return inic::ParseInt32Like_wtoi(value);
}

bool CRaIniFile::SetString(const char16_t* section, const char16_t* key, const char16_t* value) {
  if (IsNullOrEmpty(key) || IsNullOrEmpty(section)) return false;
  if (IniSection* found = FindSection(section)) {
    const std::int32_t index = found->keys.Find(key);
    if (index == -1) {
      // Copied first: the value may lie in an entry that adding the key moves.
      if (value != nullptr) {
        std::u16string copy(value);
        found->keys.FindOrInsert(key) = std::move(copy);
      }
    } else if (value != nullptr) {
      inic::detail::MapAccess::MutableAt(found->keys, static_cast<std::uint32_t>(index)).value =
          value;
    } else {
      found->keys.Erase(static_cast<std::uint32_t>(index));
    }
    return true;
  }
  // A new section always gets its key, so a null value stores an empty one here. All three are
  // copied first: any of them may lie in a section that adding this one moves.
  std::u16string name(section);
  std::u16string keyText(key);
  std::u16string valueText(value == nullptr ? u"" : value);
  IniSection& created = m_sections.FindOrInsert(std::u16string_view(name));
  created.name = std::move(name);
  created.keys.FindOrInsert(std::move(keyText)) = std::move(valueText);
  return true;
}

bool CRaIniFile::SetInt(const char16_t* section, const char16_t* key, std::int32_t value) {
  const std::u16string text = inic::FormatInt32(value);
  return SetString(section, key, text.c_str());
}

bool CRaIniFile::HasSection(const char16_t* name) const {
  return name != nullptr && m_sections.Find(name) != -1;
}

bool CRaIniFile::DeleteSection(const char16_t* name) {
  if (name == nullptr) return false;
  const std::int32_t index = m_sections.Find(name);
  if (index == -1) return false;
  m_sections.Erase(static_cast<std::uint32_t>(index));
  return true;
}

bool CRaIniFile::DeleteSectionAt(std::int32_t index) {
  if (index < 0 || index >= GetSectionCount()) return false;
  m_sections.Erase(static_cast<std::uint32_t>(index));
  return true;
}

std::int32_t CRaIniFile::GetSectionCount() const {
  return static_cast<std::int32_t>(m_sections.Count());
}

const std::u16string* CRaIniFile::GetSectionName(std::uint32_t index) const {
  if (index >= m_sections.Count()) return nullptr;
  return &m_sections.At(index).value.name;
}

const KeyMap::Entry* CRaIniFile::FindKey(const std::u16string& section,
                                         const std::u16string& key) const {
  const IniSection* found = FindSection(section.c_str());
  // An empty entry array may have no storage at all; such a section answers null for every key
  // rather than whatever its array pointer happens to be.
  if (found == nullptr || found->keys.Empty()) return nullptr;
  const std::int32_t index = found->keys.Find(std::u16string_view(key));
  const auto entries = found->keys.Entries();
  return index == -1 ? entries.data() + entries.size() : &entries[static_cast<std::size_t>(index)];
}
