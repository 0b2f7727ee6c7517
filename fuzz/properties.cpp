/*
 * Wraps each check so that an exception becomes a fault text like any other, and lists the wrapped
 * checks by name for callers that run them all.
 */
#include <inic/fuzz/properties.h>

#include <exception>

#include <inic/fuzz/checks.h>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

template <class Body>
std::string Guarded(Body body) {
  // Only exceptions derived from std::exception are turned into text; anything else passes through
  // to the caller.
  try {
    return body();
  } catch (const std::exception& error) {
    return std::string("unexpected exception: ") + error.what();
  }
}

constexpr Target kTargets[] = {
    {"text_memory", CheckTextMemory},     {"text_file", CheckTextFile},
    {"compiled_load", CheckCompiledLoad}, {"round_trip", CheckRoundTrip},
    {"compiled_view", CheckCompiledView},
};

}  // namespace

std::string CheckTextMemory(Bytes data, const fs::path&) {
  return Guarded([&] { return TextMemory(data); });
}

std::string CheckTextFile(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return TextFile(data, scratch); });
}

std::string CheckCompiledLoad(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return CompiledLoad(data, scratch); });
}

std::string CheckRoundTrip(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return RoundTrip(data, scratch); });
}

std::string CheckCompiledView(Bytes data, const fs::path& scratch) {
  return Guarded([&] { return CompiledViewCheck(data, scratch); });
}

// The span points at a static array, so it stays valid for the life of the program.
std::span<const Target> Targets() {
  return kTargets;
}

}  // namespace fuzz
