// The text loads against the model: from memory, and from files in each encoding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <inic/fuzz/checks.h>
#include <inic/fuzz/oracle_decoding.h>
#include <inic/fuzz/text_model.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/text_encoding.h>
#include <inic/tests/test_support.h>

namespace fuzz {

namespace fs = std::filesystem;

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
  test::WriteBytes(path, Chars(file));

  // The C locale for the length of the check, whose ANSI code page it then is.
  test::LocaleScope locale;
  if (!locale.Use("C")) return "the C locale cannot be set";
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
          HasUtf8Mark(file)
              ? DecodeUtf8(file.subspan(3))
              : inic::MultiByteToWide(0, chars, static_cast<std::uint32_t>(file.size()));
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

}  // namespace fuzz
