#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include <inic/ini/ini_file.h>
#include <inic/ini/parallel_parse.h>
#include <inic/ini/text_encoding.h>
#include <inic/platform/codepage.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_size.h>
#include <inic/platform/memory.h>
#include <inic/platform/page_touch.h>
#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>

namespace {

constexpr std::uint32_t kShareAll = inic::platform::FILE_SHARE_READ |
                                    inic::platform::FILE_SHARE_WRITE |
                                    inic::platform::FILE_SHARE_DELETE;

bool StartsWithUtf16LeMark(const unsigned char* bytes, std::uint32_t size) {
  return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
}

bool StartsWithUtf8Mark(const unsigned char* bytes, std::uint32_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// Parse, on several threads when the text is large enough to gain from them. With a source, the
// load's own buffer that text lies in, the text's memory is given back as the parse moves on, so
// that the text and the document it fills are not held whole at once.
void ParseText(CRaIniFile& document, const char16_t* text, std::uint32_t count,
               const inic::platform::LargeBuffer* source = nullptr) {
  const unsigned threads = inic::ParseThreadsFor(count);
  if (threads > 1) {
    inic::ParseInPieces(document, text, count, threads, source);
  } else if (source != nullptr) {
    inic::ParseReleasingBehind(document, text, 0, count, *source);
  } else {
    document.Parse(text, count);
  }
}

// Parses count units in place; the caller's buffer need not be aligned for 16-bit units, and one
// that is not is parsed from an aligned copy.
void ParseUtf16Le(CRaIniFile& document, const unsigned char* bytes, std::uint32_t count) {
  if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(char16_t) == 0) {
    ParseText(document, reinterpret_cast<const char16_t*>(bytes), count);
    return;
  }
  const auto units = std::make_unique<char16_t[]>(count == 0 ? 1 : count);
  std::memcpy(units.get(), bytes, std::size_t{count} * sizeof(char16_t));
  ParseText(document, units.get(), count);
}

// Decodes and parses UTF-8, on several threads when the text is large enough to gain from them;
// the number of units decoded, 0 when there is no text.
std::size_t ParseUtf8(CRaIniFile& document, inic::platform::LargeBuffer& buffer, const char* bytes,
                      std::uint32_t count) {
  const unsigned threads = inic::ParseThreadsFor(count);
  // The pieces are decoded on the threads, straight from the file's bytes. A count that the
  // decoder refuses as a whole is left to it.
  if (threads > 1 && count <= static_cast<std::uint32_t>(INT_MAX)) {
    return inic::DecodeUtf8AndParseInPieces(document, bytes, count, threads, &buffer);
  }
  inic::platform::LargeBuffer text;
  const std::size_t units = inic::DecodeToUnits(text, inic::platform::CP_UTF8, bytes, count);
  // The file's bytes are done with before the document grows.
  buffer.Release();
  if (units != 0) {
    inic::ParseReleasingBehind(document, static_cast<const char16_t*>(text.data()), 0, units, text);
  }
  return units;
}

}  // namespace

bool CRaIniFile::Open(const char16_t* path) {
  std::u16string previous = m_path;
  m_path = path == nullptr ? std::u16string() : std::u16string(path);
  try {
    if (m_path.empty()) return false;
    if (!inic::platform::PathFileExistsW(m_path.c_str())) return false;
    return Load();
  } catch (...) {
    // An open that raises, for want of memory, leaves the document as it was.
    m_path = std::move(previous);
    throw;
  }
}

bool CRaIniFile::Load() {
  if (m_loaded || m_path.empty()) return false;
  // A load that raises part way puts the document back as it was: the sections it had, which
  // only a document filled before its first load has, and its encoding.
  SectionMap before;
  if (!m_sections.Empty()) before = m_sections;
  const bool unicode = m_unicode;
  try {
    return LoadFile();
  } catch (...) {
    m_sections = std::move(before);
    m_unicode = unicode;
    throw;
  }
}

bool CRaIniFile::LoadFile() {
  inic::platform::UniqueHandle file(inic::platform::CreateFileW(
      m_path.c_str(), inic::platform::GENERIC_READ, kShareAll, nullptr,
      inic::platform::OPEN_EXISTING, inic::platform::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;

  // A size beyond 32 bits cannot be read in one call; it is refused like an unreadable one.
  std::int64_t wholeSize = 0;
  if (!inic::platform::GetFileSizeEx(file.get(), &wholeSize)) return false;
  if (wholeSize == 0 || wholeSize > std::int64_t{UINT32_MAX}) return false;
  const auto size = static_cast<std::uint32_t>(wholeSize);

  // Uninitialised: a read that falls short fails the load, so no byte is used unread. Aligned
  // for units, so that UTF-16LE text is parsed in place.
  inic::platform::LargeBuffer buffer(size);
  // A text that its parse will share among threads has its fresh pages touched on as many
  // first. Counted as UTF-16LE units, half the bytes: no encoding's parse counts fewer.
  inic::platform::TouchPages(buffer.data(), buffer.size(),
                             inic::ParseThreadsFor(size / sizeof(char16_t)));
  std::uint32_t bytesRead = 0;
  if (!inic::platform::ReadFile(file.get(), buffer.data(), size, &bytesRead, nullptr) ||
      bytesRead != size) {
    return false;
  }
  file.reset();

  const auto* bytes = static_cast<const unsigned char*>(buffer.data());
  const bool utf16 = StartsWithUtf16LeMark(bytes, size);
  bool result;
  if (utf16) {
    m_unicode = true;
    ParseText(*this, static_cast<const char16_t*>(buffer.data()) + 1, (size - 2) / 2, &buffer);
    result = true;
  } else if (StartsWithUtf8Mark(bytes, size)) {
    m_unicode = false;
    result = ParseUtf8(*this, buffer, reinterpret_cast<const char*>(bytes) + 3, size - 3) != 0;
  } else {
    m_unicode = false;
    inic::platform::LargeBuffer text;
    const std::size_t units = inic::DecodeToUnits(text, inic::platform::CP_ACP,
                                                  reinterpret_cast<const char*>(bytes), size);
    // The file's bytes are done with before the document grows.
    buffer.Release();
    result = units != 0;
    if (result) {
      ParseText(*this, static_cast<const char16_t*>(text.data()), static_cast<std::uint32_t>(units),
                &text);
    }
  }
  m_loaded = true;
  return result;
}

bool CRaIniFile::LoadFromMemory(const void* data, std::uint32_t size) {
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (StartsWithUtf8Mark(bytes, size)) {
    m_unicode = false;
    inic::platform::LargeBuffer none;
    if (ParseUtf8(*this, none, reinterpret_cast<const char*>(bytes) + 3, size - 3) != 0) {
      m_loaded = true;
    }
  } else {
    // With its mark or without one, the data is UTF-16LE.
    const std::uint32_t skip = StartsWithUtf16LeMark(bytes, size) ? 2 : 0;
    const std::uint32_t count = (size - skip) / 2;
    m_unicode = true;
    ParseUtf16Le(*this, bytes + skip, count);
    m_loaded = true;
  }
  return m_sections.Count() > 0;
}
