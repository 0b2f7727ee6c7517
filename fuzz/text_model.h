// A model of the text format, written from its rules line by line rather than as the parser's
// state machine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <inic/fuzz/content.h>
#include <inic/fuzz/properties.h>
#include <inic/ini/ini_file.h>

namespace fuzz {

class TextModel {
 public:
  // The document's flags, as the loads set them.
  bool loaded = false;
  bool unicode = true;

  void Parse(std::u16string_view text);
  // What LoadFromMemory does with the bytes.
  void LoadMemory(Bytes bytes);

  Content content() const;
  bool empty() const { return sections_.empty(); }

 private:
  struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    std::unordered_map<std::u16string, std::size_t> index;
  };

  void ParseLine(std::u16string_view line, std::optional<std::size_t>& current);
  std::size_t AddSection(std::u16string_view name);
  void AddKey(std::size_t section_index, std::u16string_view key, std::u16string_view value);

  std::vector<Section> sections_;
  std::unordered_map<std::u16string, std::size_t> index_;
};

// What differs between the document and the model, content, flags or the maps' invariants, or
// the empty string.
std::string CompareWithModel(const std::string& what, const CRaIniFile& document,
                             const TextModel& model);

}  // namespace fuzz
