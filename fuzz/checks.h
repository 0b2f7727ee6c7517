// The properties one by one, each free to raise; properties.cpp turns what they raise into a
// fault.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <inic/fuzz/properties.h>

namespace fuzz {

std::string TextMemory(Bytes data);
std::string TextFile(Bytes data, const std::filesystem::path& scratch);
std::string CompiledLoad(Bytes data, const std::filesystem::path& scratch);
std::string RoundTrip(Bytes data, const std::filesystem::path& scratch);
std::string CompiledViewCheck(Bytes data, const std::filesystem::path& scratch);

// The bytes as the tests' file helpers take them.
inline std::string_view Chars(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace fuzz
