// Records the sizes of ReadFile and WriteFile calls for the life of the object, and optionally
// makes them run short; the hooks are reset on the way out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_api.h"

namespace test {

class FileCallRecorder {
 public:
  FileCallRecorder() {
    Reset();
    platform::GetFileCallHooks().record = true;
  }
  ~FileCallRecorder() { Reset(); }
  FileCallRecorder(const FileCallRecorder&) = delete;
  FileCallRecorder& operator=(const FileCallRecorder&) = delete;

  const std::vector<std::uint32_t>& reads() const { return platform::GetFileCallHooks().reads; }
  const std::vector<std::uint32_t>& writes() const { return platform::GetFileCallHooks().writes; }
  const std::vector<const char*>& steps() const { return platform::GetFileCallHooks().steps; }
  void Clear() {
    platform::GetFileCallHooks().reads.clear();
    platform::GetFileCallHooks().writes.clear();
    platform::GetFileCallHooks().steps.clear();
  }
  void LimitReads(std::int64_t bytes) { platform::GetFileCallHooks().read_budget = bytes; }
  void LimitWrites(std::int64_t bytes) { platform::GetFileCallHooks().write_budget = bytes; }

 private:
  static void Reset() { platform::GetFileCallHooks() = platform::FileCallHooks{}; }
};

}  // namespace test
