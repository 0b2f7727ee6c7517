// Calls every entry point of the installed headers once, so that a build against the library
// (static or shared) links each of them, and checks what each gives.
#include "api_tour.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/ini/ini_section.h>
#include <inic/ini/ordered_hash_map.h>
#include <inic/platform/error_text.h>
#include <inic/platform/save_signals.h>
#include <inic/stg/archive.h>
#include <inic/stg/archive_writer.h>
#include <inic/stg/bin_file.h>
#include <inic/stg/buffered_reader.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/compiled_view.h>
#include <inic/stg/stream_length_error.h>

namespace {

// Shared by all the checks and never reset, so TourPublicApi returns false on any later call in
// the same process once one check has failed.
int failures = 0;

// Counts a failure and goes on, so one run can report several. The calls under test are written
// inside the argument, so they run whatever the outcome.
void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "api tour: %s\n", what);
    ++failures;
  }
}

// Cuts each UTF-16 unit to one char, which keeps the text only for ASCII. The C file functions
// need such a path, so the directory given to the tour must be ASCII too.
std::string Narrow(const std::u16string& ascii) {
  return std::string(ascii.begin(), ascii.end());
}

// Keys whose FNV-1 hashes share their low 16 bits, so that they share a chain in any map of up
// to 65536 buckets: the second unit undoes what the first did to those bits.
std::vector<std::u16string> CollidingKeys(int count) {
  std::vector<std::u16string> keys;
  for (int i = 0; i < count; ++i) {
    // Distinct first units keep the keys distinct although their hashes agree in the low half.
    const char16_t first = static_cast<char16_t>(u'A' + i);
    std::uint32_t h = (0x811C9DC5u * 16777619u) ^ first;
    h *= 16777619u;
    // Hashing the second unit XORs it into h, which leaves 0x4000 in the low 16 bits for every
    // key. For 'A' the low half of h is 0xFAFA here, the second unit becomes 0xBAFA, and 0xFAFA ^
    // 0xBAFA is 0x4000.
    keys.push_back({first, static_cast<char16_t>((h & 0xFFFFu) ^ 0x4000u)});
  }
  return keys;
}

// A reading archive of the application's own: the two operations and nothing more.
class MemoryReader final : public kel::stg::archive {
 public:
  explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}
  void serialize(void* data, std::uint32_t size) override {
    // serialize returns nothing, so an exception is the only way to tell of a short input. at_
    // never passes the size, so the subtraction cannot wrap, and a refused read leaves the
    // position where it was.
    if (size > bytes_.size() - at_) throw std::runtime_error("end of input");
    // memcpy must not be given a null pointer even for zero bytes, and a caller with nothing to
    // read may pass one.
    if (size != 0) std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
  }
  bool is_loading() const override { return true; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Returns the file's bytes untranslated. A file that cannot be opened gives an empty string, which
// the caller's size check then reports.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) != 0;)
      bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void Document(const std::u16string& dir) {
  CRaIniFile doc;
  const char text[] = "\xEF\xBB\xBF[Main]\nTitle=inic\nCount=3\n[Other]\nk=v\n";
  // sizeof counts the literal's terminating zero, which is not part of the text.
  Expect(doc.LoadFromMemory(text, sizeof text - 1), "LoadFromMemory");
  Expect(doc.GetString(u"Main", u"Title") == u"inic", "GetString");
  Expect(doc.GetInt(u"Main", u"Count") == 3, "GetInt");
  Expect(doc.SetString(u"Main", u"Title", u"changed"), "SetString");
  Expect(doc.SetInt(u"Main", u"Count", 4) && doc.GetInt(u"Main", u"Count") == 4, "SetInt");
  Expect(doc.HasSection(u"Other") && doc.GetSectionCount() == 2, "HasSection, GetSectionCount");
  Expect(doc.GetSectionName(1) != nullptr && *doc.GetSectionName(1) == u"Other", "GetSectionName");
  Expect(doc.FindKey(u"Main", u"Title") != nullptr, "FindKey");
  IniSection* added = doc.AddSection(u"Added", 5);
  // The lengths include the spaces around key and value; the lookup below by the bare name expects
  // both to have been trimmed.
  doc.AddKey(u" a ", 3, u" 1 ", 3, added);
  Expect(doc.GetString(u"Added", u"a") == u"1", "AddSection, AddKey");
  const std::u16string more = u"[Parsed]\nx=y\n";
  doc.Parse(more.data(), static_cast<std::uint32_t>(more.size()));
  Expect(doc.HasSection(u"Parsed"), "Parse");
  std::u16string out;
  Expect(doc.ToText(out, nullptr) && out.find(u"x=y") != std::u16string::npos, "ToText");
  std::string ansi;
  // The section named here is left out of the text, so x=y must be missing, while ToText above,
  // given null, must contain it.
  Expect(doc.ToAnsiText(ansi, u"Parsed") && ansi.find("x=y") == std::string::npos, "ToAnsiText");
  std::u16string keys;
  Expect(doc.AppendKeys(keys, doc.FindSection(u"Main")), "AppendKeys");

  // The maps: a lookup, a copy, and a section whose chains grew long enough for its index.
  Expect(doc.Sections().Find(u"Main") == 0, "SectionMap::Find");
  SectionMap copy = doc.Sections();
  Expect(copy.Count() == doc.Sections().Count() && copy.Find(u"Parsed") != -1, "a copied map");
  IniSection* crowded = doc.FindSection(u"Other");
  for (const std::u16string& key : CollidingKeys(40)) crowded->keys.FindOrInsert(key) = u"x";
  Expect(crowded->keys.HasCollisionIndex(), "a crowded section has its index");
  // CollidingKeys gives the same keys on each call, so the fourth can be found again by building
  // the list anew. Its neighbour must still be found afterwards, which shows that erasing kept the
  // index in step.
  crowded->keys.Erase(static_cast<std::uint32_t>(crowded->keys.Find(CollidingKeys(40)[3])));
  Expect(crowded->keys.Find(CollidingKeys(40)[3]) == -1 &&
             crowded->keys.Find(CollidingKeys(40)[4]) != -1,
         "FindOrInsert and Erase with the index");
  KeyMap keys_copy = crowded->keys;
  Expect(keys_copy.Count() == crowded->keys.Count(), "a copied key map");
  // The order matters: with Parsed gone three sections remain, and position 2 is the last of them.
  Expect(doc.DeleteSection(u"Parsed") && doc.DeleteSectionAt(2), "DeleteSection(At)");

  // Text and compiled files.
  const std::u16string text_path = dir + u"/tour.ini";
  const std::u16string bin_path = dir + u"/tour.bin";
  Expect(doc.SaveTextFile(text_path, true, nullptr), "SaveTextFile");
  Expect(doc.SaveBinary(bin_path.c_str()), "SaveBinary");
  CRaIniFile reread;
  Expect(reread.Open(text_path.c_str()) && reread.IsLoaded() && reread.IsUnicode() &&
             reread.GetPath() == text_path,
         "Open");
  // Open has already loaded the file, so a further Load must return false.
  Expect(!reread.Load(), "Load runs once");
  Expect(reread.SetString(u"Main", u"Saved", u"yes") && reread.Save(), "Save");
  Expect(reread.SaveAs(text_path.c_str(), false, nullptr), "SaveAs");
  CRaIniFile binary;
  Expect(binary.LoadBinary(bin_path.c_str()) && binary.GetString(u"Main", u"Title") == u"changed",
         "LoadBinary");
  binary.Clear();
  Expect(binary.GetSectionCount() == 0, "Clear");
  std::remove(Narrow(text_path).c_str());
}

void Streams(const std::u16string& dir) {
  CRaIniFile doc;
  const char16_t text[] = u"\uFEFF[s]\na=1\n";
  // The size is in bytes, so the terminator to leave out is a whole char16_t.
  doc.LoadFromMemory(text, sizeof text - sizeof(char16_t));
  SectionMap sections = doc.Sections();
  const std::u16string path = dir + u"/tour-stg.bin";
  {
    kel::stg::bin_file file(path.c_str(), kel::stg::open_mode::create);
    Expect(file.is_open() && file.handle() != kel::stg::invalid_file_handle, "bin_file");
    kel::stg::archive_writer<kel::stg::bin_file> writer(file);
    Expect(!writer.is_loading(), "archive_writer::is_loading");
    // The same function fills a map further down; the archive passed to it decides the direction.
    kel::stg::serialize_map(writer, sections);
    file.close();
  }
  const std::string bytes = ReadAll(Narrow(path));
  // This size and the offset 14 used below both follow from the file format, so a change of format
  // must update the two together.
  Expect(bytes.size() == 40, "the writer's bytes");
  {
    kel::stg::bin_file file(path.c_str(), kel::stg::open_mode::read);
    kel::stg::buffered_reader reader(file);
    SectionMap loaded;
    kel::stg::serialize_map(reader, loaded);
    // The map was all that was written, so exhausted must stay false even when a load has used the
    // whole file.
    Expect(reader.is_loading() && !reader.exhausted() && loaded.Find(u"s") == 0, "buffered_reader");
  }
  {
    MemoryReader reader(bytes);
    SectionMap loaded;
    kel::stg::serialize_map(reader, loaded);
    Expect(loaded.Count() == 1 && loaded.At(0).value.keys.Find(u"a") == 0, "a reader of one's own");
    // Skips the 14 bytes before the section's own record, leaving 26 of the 40 to be read without
    // the map around them.
    MemoryReader section_reader(bytes.substr(14));
    IniSection section;
    section.serialize(section_reader);
    Expect(section.name == u"s", "IniSection::serialize");
  }
  {
    // A count that the rest of the file cannot hold.
    const std::u16string forged = dir + u"/tour-forged.bin";
    if (std::FILE* f = std::fopen(Narrow(forged).c_str(), "wb")) {
      // Four bytes of ones read as the 32-bit count 4294967295 in either byte order, and nothing
      // follows them.
      std::fputs("\xFF\xFF\xFF\xFF", f);
      std::fclose(f);
    }
    kel::stg::bin_file file(forged.c_str(), kel::stg::open_mode::read);
    kel::stg::buffered_reader reader(file);
    SectionMap nothing;
    bool refused = false;
    try {
      kel::stg::serialize_map(reader, nothing);
    } catch (const kel::stg::input_too_short& e) {
      refused = std::strlen(e.what()) != 0;
    }
    Expect(refused, "input_too_short");
    // Closed before the removal, because Windows does not normally delete a file that is still
    // open.
    file.close();
    std::remove(Narrow(forged).c_str());
  }
  kel::stg::bin_file closed(u"", kel::stg::open_mode::read);
  kel::stg::archive_writer<kel::stg::bin_file> writer(closed);
  try {
    char byte = 0;
    writer.serialize(&byte, 1);
    // Reached only when the write returned without raising, which is itself the failure.
    Expect(false, "stream_length_error");
  } catch (const kel::stg::stream_length_error& e) {
    char reason[128];
    inic::platform::FormatErrorText(e.error_code(), reason, sizeof reason);
    // Compares addresses, not text: the function must return the buffer it was given.
    Expect(inic::platform::FormatErrorText(inic::platform::LastSystemError(), reason,
                                           sizeof reason) == reason,
           "LastSystemError, FormatErrorText");
    Expect(std::strlen(e.what()) != 0, "stream_length_error::what");
  }

  kel::stg::compiled_view view;
  Expect(view.open(path.c_str()) && view.is_open() && view.section_count() == 1, "compiled_view");
  Expect(view.section_name(0) == std::u16string_view(u"s") && view.section_key(0).has_value() &&
             view.key_count(0) == 1 && view.key_at(0, 0).has_value() &&
             view.find_section(u"s") == 0 && view.has_section(u"s") &&
             view.has_section(std::u16string_view(u"s")) &&
             view.find(0, u"a") == std::u16string_view(u"1") && view.find(u"s", u"a").has_value() &&
             view.get_string(u"s", u"a") == u"1" && view.get_string("s", "a") == u"1",
         "compiled_view lookups");
  std::string all;
  for (const auto entry : view.keys(0)) kel::stg::compiled_view::append_utf8(entry.value, all);
  Expect(all == "1" && kel::stg::compiled_view::to_utf8(u"x") == "x", "compiled_view::keys");
  kel::stg::compiled_view moved = std::move(view);
  // Lets go of the file, so that the same view can be opened again on memory and the file can be
  // removed below. The bytes are declared earlier than the view and so outlive it.
  moved.close();
  Expect(moved.open_memory(bytes.data(), bytes.size()) && !moved.is_mapped() &&
             moved.error() == kel::stg::compiled_view::open_error::none && moved.error_code() == 0,
         "compiled_view::open_memory");
  std::remove(Narrow(path).c_str());
}

}  // namespace

// Runs both halves, then calls the two platform functions only to link and run them, since nothing
// checks their effect. The handlers are installed last, after all the saves, and the result covers
// every check made so far.
bool TourPublicApi(const std::u16string& dir) {
  Document(dir);
  Streams(dir);
  inic::platform::RemovePendingTemporaryFiles();
  inic::platform::InstallSaveSignalHandlers();
  std::remove(Narrow(dir + u"/tour.bin").c_str());
  return failures == 0;
}
