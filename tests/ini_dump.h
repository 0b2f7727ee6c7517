// A readable, unambiguous picture of a document's content, for comparing with expectations.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <inic/ini/ini_file.h>

namespace test {

// The text quoted, with quotes, backslashes and every unit outside printable ASCII escaped.
inline std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

// Sections in order as "name"{"key":"value",...}, separated by spaces. A section whose entry key
// differs from its name shows both as "key"="name".
inline std::string Dump(const SectionMap& sections) {
  std::string out;
  for (const auto& entry : sections) {
    if (!out.empty()) out += ' ';
    out += Quote(entry.key);
    if (entry.value.name != entry.key) out += "=" + Quote(entry.value.name);
    out += '{';
    bool first = true;
    for (const auto& key : entry.value.keys) {
      if (!first) out += ',';
      first = false;
      out += Quote(key.key) + ":" + Quote(key.value);
    }
    out += '}';
  }
  return out;
}

inline std::string Dump(const CRaIniFile& document) {
  return Dump(document.Sections());
}

}  // namespace test
