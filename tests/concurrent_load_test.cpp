// A file that another thread truncates and rewrites while it is loaded: the load may see any of
// its states, or fail, but never crashes (a mapped file that shrinks would raise SIGBUS).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

#include "ini/ini_file.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ConcurrentLoads, FileCutAndRewrittenWhileItIsReadNeverCrashes) {
  test::ScratchDir dir;
  const fs::path path = dir / "moving.ini";
  // Large enough to be parsed on several threads.
  std::u16string text;
  for (int s = 0; text.size() < (std::size_t{5} << 20); ++s) {
    text += u"[s" + test::U16(std::to_string(s)) + u"]\r\n";
    for (int k = 0; k < 30; ++k) text += u"key" + test::U16(std::to_string(k)) + u"=value\r\n";
  }
  const std::string bytes = "\xFF\xFE" + test::Utf16LeBytes(text);
  test::WriteBytes(path, bytes);

  std::jthread mover([&](const std::stop_token& stop) {
    std::uintmax_t size = bytes.size();
    while (!stop.stop_requested()) {
      std::error_code ignored;
      size = size * 7 % bytes.size();
      fs::resize_file(path, size, ignored);
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(bytes.data(), std::streamsize(size / 2));
    }
  });
  int loaded = 0;
  for (int round = 0; round < 20; ++round) {
    CRaIniFile document;
    if (document.Open(dir.Wide("moving.ini").c_str())) ++loaded;
    EXPECT_LE(document.Sections().Count(), 1u + text.size() / 30);
  }
  RecordProperty("loaded", loaded);
}

}  // namespace
