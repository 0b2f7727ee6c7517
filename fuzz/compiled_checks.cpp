// Compiled document files: loaded against the independent reader, and written by a document and
// read back.
#include <cstdint>
#include <optional>
#include <set>

#include <inic/fuzz/checks.h>
#include <inic/fuzz/compiled_reader.h>
#include <inic/fuzz/content.h>
#include <inic/fuzz/map_invariants.h>
#include <inic/ini/ini_file.h>
#include <inic/tests/test_support.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Names in the scratch directory other than the given ones: what a save left behind.
std::string Leftovers(const fs::path& scratch, const std::set<std::string>& expected) {
  // Any name not given counts, so checks with different file names must not share a scratch
  // directory: a round.bin left by RoundTrip would be reported by CompiledLoad.
  std::string out;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    if (!expected.contains(name)) out += " " + name;
  }
  return out.empty() ? out : "left behind in the output's directory:" + out;
}

// A document with content and with the varied bucket counts of earlier edits.
void FillEarlier(CRaIniFile& document) {
  static const std::u16string text = u"[first]\r\na=1\r\nb=2\r\n[gone]\r\nq=\r\n[third]\r\nx=y\r\n";
  // LoadFromMemory counts bytes, hence two for each UTF-16 unit.
  document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size() * 2));
  document.SetString(u"third", u"z", u"new");
  document.DeleteSectionAt(1);
  document.SetString(u"fourth", u"k", nullptr);
}

}  // namespace

std::string CompiledLoad(Bytes data, const fs::path& scratch) {
  const fs::path input = scratch / "input.bin";
  test::WriteBytes(input, Chars(data));
  CRaIniFile document;
  FillEarlier(document);
  // The full structure rather than a dump, since a refused load must leave chains, bucket counts
  // and capacity as they were, not just the sections and keys.
  const std::string before = StructureOf(document);
  const bool loaded_before = document.IsLoaded(), unicode_before = document.IsUnicode();

  CompiledReader reader(data);
  // The independent reader decides whether the file is complete, so either disagreement shows: a
  // truncated file accepted or a complete one refused.
  const std::optional<Content> expected = reader.Read();
  const bool result = document.LoadBinary(input.u16string().c_str());
  if (!expected) {
    if (result) return "LoadBinary accepted a file that ends before its records do";
    return Differ("a refused LoadBinary changed the document", before, StructureOf(document));
  }
  if (!result) return "LoadBinary refused a complete file";
  std::string fault = Differ("LoadBinary", Dump(*expected), DumpOf(document));
  // Hashes come from the file as arbitrary numbers and keys may repeat, so neither is held to the
  // text rules; the bucket counts must still be exact, whatever the document had before the load.
  if (fault.empty()) fault = ChainFaultOf(document, {false, true});
  if (!fault.empty()) return fault;
  // A successful load replaces the sections but must leave both flags as FillEarlier left them.
  if (document.IsLoaded() != loaded_before || document.IsUnicode() != unicode_before) {
    return "LoadBinary changed the document's flags";
  }

  // What was read is saved back byte for byte; bytes after the last record are not.
  const fs::path output = scratch / "resaved.bin";
  document.SaveBinary(output.u16string().c_str());
  const std::string saved = test::ReadBytes(output);
  // Trailing bytes are cut off: four zero bytes followed by others are read as no sections,
  // consumed() is 4, and the save must give those four bytes alone.
  const Bytes read = data.first(reader.consumed());
  if (saved != Chars(read)) {
    return "saving a loaded file gives " + std::to_string(saved.size()) + " other bytes than the " +
           std::to_string(read.size()) + " read";
  }
  return Leftovers(scratch, {"input.bin", "resaved.bin"});
}

std::string RoundTrip(Bytes data, const fs::path& scratch) {
  CRaIniFile document;
  // The result is not looked at: bytes that give no sections must survive the round trip as well.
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
  // This document came from text, so unlike in CompiledLoad its hashes must match its keys and no
  // key may repeat.
  if (fault.empty()) fault = ChainFaultOf(loaded, {true, true});
  if (!fault.empty()) return fault;

  std::u16string text;
  document.ToText(text, nullptr);
  CRaIniFile reparsed;
  // Parse takes a count of units, where LoadFromMemory takes bytes.
  reparsed.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  fault = Differ("ToText then Parse", dump, DumpOf(reparsed));
  if (!fault.empty()) return fault;
  std::u16string again;
  reparsed.ToText(again, nullptr);
  // Equal content could still be written out differently, so the two texts are compared too.
  if (again != text) return "ToText of the parsed text differs from the text";
  return {};
}

}  // namespace fuzz
