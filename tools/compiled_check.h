// Compiled document files as the tools see them: told apart from INI text and validated (the
// walk itself is the format's, stg/compiled_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <inic/ini/ini_file.h>

#include <inic/tools/file_bytes.h>
#include <inic/tools/findings.h>

namespace inic::tools {

// Whether a file's bytes are text rather than a compiled document file, told by what they are,
// not by the file's name or size: text begins with a byte order mark, or with four bytes (all of
// a shorter file) of printable ASCII, TAB, CR or LF, read as bytes or as UTF-16 units. A compiled
// file's section count begins so only when it counts over 65,000 sections (as a mark), half a
// million (as UTF-16) or 150 million (as bytes). An empty file is no text: as a compiled file it
// ends before its section count.
bool LooksLikeText(const unsigned char* bytes, std::size_t size);

// A compiled file validated by the walk, which names where a damaged file ends, and then loaded
// from the same bytes.
struct ValidatedLoad {
  bool valid = false;                    // whether the walk found every record whole
  std::string error;                     // the walk's account of a file that is not
  std::size_t end = 0;                   // where the last record ends, in a valid file
  std::unique_ptr<CRaIniFile> document;  // null unless valid and loaded
};
ValidatedLoad ValidateAndLoad(const FileBytes& file);

// A compiled file as LoadBinary loads it; null, with the reason, when it does not load.
std::unique_ptr<CRaIniFile> LoadCompiled(const FileBytes& file, std::string& reason);

// Reports the faults of a compiled file: its end before its records, stored hashes that are not
// the hashes of their keys, sections and keys given twice, a section whose name is not its key,
// and bytes after the last record.
void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter);

}  // namespace inic::tools
