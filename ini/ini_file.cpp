/*
 * Sets up and empties the document's section map and finds sections by name, turning the index
 * that the map gives into a pointer to the section.
 */
#include <inic/ini/ini_file.h>

#include <inic/ini/map_access.h>

namespace {
// Room for a typical language file's sections before the section array must grow.
constexpr std::uint32_t kInitialSections = 100;
}  // namespace

CRaIniFile::CRaIniFile() {
  m_sections.Reserve(kInitialSections);
}

CRaIniFile::~CRaIniFile() {
  Clear();
}

void CRaIniFile::Clear() {
  m_sections.Clear();
}

IniSection* CRaIniFile::FindSection(const char16_t* name) {
  const std::int32_t index = m_sections.Find(name);
  // The pointer leads into the map's entry array, so adding or deleting sections can invalidate
  // it.
  return index == -1
             ? nullptr
             : &inic::detail::MapAccess::MutableAt(m_sections, static_cast<std::uint32_t>(index))
                    .value;
}

const IniSection* CRaIniFile::FindSection(const char16_t* name) const {
  const std::int32_t index = m_sections.Find(name);
  return index == -1 ? nullptr : &m_sections.At(static_cast<std::uint32_t>(index)).value;
}
