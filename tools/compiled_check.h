// Compiled document files as the tools see them: told apart from INI text and validated (the
// walk itself is the format's, stg/compiled_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ini/ini_file.h"

#include "tools/file_bytes.h"
#include "tools/findings.h"

namespace inic::tools {

// Whether a file named name with these bytes is to be taken as a compiled document file rather
// than INI text: a name ending in .bin, or content that begins like the records of one.
bool LooksCompiled(std::u16string_view name, const unsigned char* bytes, std::size_t size);

// Whether bytes that are no compiled file begin as INI text does: with a byte order mark, or with
// printable ASCII, where a compiled file's section count holds a zero byte.
bool LooksLikeText(const unsigned char* bytes, std::size_t size);

// A compiled file as LoadBinary loads it; null, with the reason, when it does not load.
std::unique_ptr<CRaIniFile> LoadCompiled(const FileBytes& file, std::string& reason);

// Reports the faults of a compiled file: its end before its records, stored hashes that are not
// the hashes of their keys, sections and keys given twice, a section whose name is not its key,
// and bytes after the last record.
void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter);

}  // namespace inic::tools
