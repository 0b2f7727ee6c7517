// The properties that the fuzz targets check on every input, shared with the unit test that
// replays the committed corpora and every input that once found a fault.
//
// Each check takes arbitrary bytes and a scratch directory that it may fill and reuse, and
// returns what broke, or the empty string when every property held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;
using Check = std::string (*)(Bytes data, const std::filesystem::path& scratch);

// The bytes through LoadFromMemory, compared with a model of the INI rules; loading them again
// changes nothing, and a load that follows another merges into it.
std::string CheckTextMemory(Bytes data, const std::filesystem::path& scratch);

// The first byte picks a UTF-16LE mark, a UTF-8 mark or none (the ANSI code page, under the C
// locale); that and the rest of the bytes become a file, which Open reads as LoadFromMemory
// reads the same text.
std::string CheckTextFile(Bytes data, const std::filesystem::path& scratch);

// The bytes as a compiled document file, loaded into a document that already holds sections:
// a refused file leaves it exactly as it was; an accepted one gives the file's records, in maps
// whose chains are sound, and saving them again gives back the bytes that were read.
std::string CheckCompiledLoad(Bytes data, const std::filesystem::path& scratch);

// A document parsed from the bytes survives SaveBinary and LoadBinary, and ToText and Parse,
// with every section, name, key, value, hash and its order.
std::string CheckRoundTrip(Bytes data, const std::filesystem::path& scratch);

// The bytes as a compiled document file, opened as a compiled_view (read, mapped, from memory in
// place and copied) and loaded by LoadBinary: the view accepts exactly what LoadBinary accepts,
// and every answer of the view equals the one the document's queries give.
std::string CheckCompiledView(Bytes data, const std::filesystem::path& scratch);

struct Target {
  const char* name;  // the fuzz target's name without its fuzz_ prefix; also its corpus folder
  Check check;
};

// Every target, for the replay test.
std::span<const Target> Targets();

}  // namespace fuzz
