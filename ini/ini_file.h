// CRaIniFile, the INI document: sections and keys in document order, with text loading,
// queries and updates, INI text output, and compiled document files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <inic/ini/ini_section.h>
#include <inic/platform/export.h>

namespace inic::detail {
// The library's loaders' way to a document's sections (ini/document_access.h).
struct DocumentAccess;
}  // namespace inic::detail

class INIC_EXPORT CRaIniFile final {
 public:
  CRaIniFile();
  ~CRaIniFile();
  CRaIniFile(const CRaIniFile&) = delete;
  CRaIniFile& operator=(const CRaIniFile&) = delete;

  // Records path (null: the empty string) and loads the file there. False for an empty path, a
  // path at which nothing exists, or the result of Load.
  virtual bool Open(const char16_t* path);
  // Writes the document as INI text, UTF-16LE with a byte order mark when unicode is set, else in
  // the ANSI code page, leaving out the sections named in exclusions (space-separated, may be
  // null). False when the file cannot be written; a file that stood at the path is then kept.
  virtual bool SaveTextFile(const std::u16string& path, bool unicode, const char16_t* exclusions);
  // SaveTextFile to the path last opened, in the encoding it was loaded from.
  virtual bool Save();
  // Reads the opened path whole, recognises its encoding and parses it. Runs at most once.
  virtual bool Load();
  // Parses a byte buffer (UTF-16LE unless it starts with a UTF-8 byte order mark), adding to what
  // the document holds. True when the document then holds at least one section.
  virtual bool LoadFromMemory(const void* data, std::uint32_t size);
  // Replaces the sections with those of a compiled document file. False, with the document
  // unchanged, when the file cannot be opened or ends before its records do.
  virtual bool LoadBinary(const char16_t* path);
  virtual bool SaveAs(const char16_t* path, bool unicode, const char16_t* exclusions);
  // Writes the sections as a compiled document file, creating missing parent directories. Raises
  // kel::stg::stream_length_error when the file cannot be written; a file that stood at the path
  // is then kept.
  virtual bool SaveBinary(const char16_t* path);
  // Removes every section.
  virtual void Clear();

  virtual std::u16string GetPath() const;
  // The value of key in section, or def (null: empty) when either is absent; with unescape the
  // two-unit sequences \r and \n become CR and LF.
  virtual std::u16string GetString(const char16_t* section, const char16_t* key,
                                   const char16_t* def = nullptr, bool unescape = false) const;
  virtual std::int32_t GetInt(const char16_t* section, const char16_t* key,
                              std::int32_t def = 0) const;
  // Sets key in section (both created when absent); a null value removes a present key.
  virtual bool SetString(const char16_t* section, const char16_t* key, const char16_t* value);
  virtual bool SetInt(const char16_t* section, const char16_t* key, std::int32_t value);
  virtual bool HasSection(const char16_t* name) const;
  virtual bool DeleteSectionAt(std::int32_t index);
  virtual bool DeleteSection(const char16_t* name);
  virtual std::int32_t GetSectionCount() const;
  // The name of the section at index, or null when there is none.
  virtual const std::u16string* GetSectionName(std::uint32_t index) const;
  // The section of that name (not null), or null.
  virtual IniSection* FindSection(const char16_t* name);
  // The whole document as INI text, without the sections named in exclusions.
  virtual bool ToText(std::u16string& out, const char16_t* exclusions) const;
  // The key's entry in the section; when the key is absent, the end of the section's entries
  // (null for a section without keys); null for an absent section.
  virtual const KeyMap::Entry* FindKey(const std::u16string& section,
                                       const std::u16string& key) const;
  // ToText converted to the ANSI code page.
  virtual bool ToAnsiText(std::string& out, const char16_t* exclusions) const;
  // Appends the key lines of section to out. False for a null section.
  virtual bool AppendKeys(std::u16string& out, const IniSection* section) const;
  // Finds or creates the section named by the length units at name.
  virtual IniSection* AddSection(const char16_t* name, std::uint32_t length);
  // Trims key and value of spaces and stores them in section; a null section stores nothing.
  virtual void AddKey(const char16_t* key, std::uint32_t keyLength, const char16_t* value,
                      std::uint32_t valueLength, IniSection* section);
  // Reads count units of INI text into the document.
  virtual void Parse(const char16_t* text, std::uint32_t count);

  const IniSection* FindSection(const char16_t* name) const;
  const SectionMap& Sections() const { return m_sections; }
  bool IsLoaded() const { return m_loaded; }
  bool IsUnicode() const { return m_unicode; }

 private:
  bool LoadFile();
  friend struct inic::detail::DocumentAccess;

  bool m_loaded = false;
  bool m_unicode = true;
  SectionMap m_sections;
  std::u16string m_path;
};
