// A file that another thread truncates and rewrites while it is loaded: the load may see any of
// its states, or fail, but never crashes (a mapped file that shrinks would raise SIGBUS), and what
// it loads is what the sequential parse of the bytes it read gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <inic/ini/ini_file.h>
#include <inic/ini/parallel_parse.h>
#include <inic/platform/processors.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// Where loaded first differs from what the sequential parse of the whole text gives, in
// sections, keys, values and their order; empty when nowhere. A load of the first part of the
// text may end early: its last section with fewer keys, its last value cut short. Short, where a
// dump of megabytes would bury it.
std::string FirstDifference(const SectionMap& loaded, const SectionMap& whole, bool part) {
  if (part ? loaded.Count() > whole.Count() : loaded.Count() != whole.Count()) {
    return std::to_string(loaded.Count()) + " sections, of " + std::to_string(whole.Count());
  }
  for (std::uint32_t s = 0; s < loaded.Count(); ++s) {
    const std::u16string& key = loaded.At(s).key;
    const IniSection& section = loaded.At(s).value;
    const IniSection& expected = whole.At(s).value;
    const bool last = part && s + 1 == loaded.Count();
    if (key != whole.At(s).key || section.name != expected.name ||
        (last ? section.keys.Count() > expected.keys.Count()
              : section.keys.Count() != expected.keys.Count())) {
      return "section " + std::to_string(s) + " " + test::Quote(key) + " with " +
             std::to_string(section.keys.Count()) + " keys, where " + test::Quote(whole.At(s).key) +
             " has " + std::to_string(expected.keys.Count());
    }
    for (std::uint32_t k = 0; k < section.keys.Count(); ++k) {
      const auto& got = section.keys.At(k);
      const auto& want = expected.keys.At(k);
      const bool cut = last && k + 1 == section.keys.Count();
      if (got.key != want.key ||
          (cut ? !want.value.starts_with(got.value) : got.value != want.value)) {
        return "in " + test::Quote(key) + ": " + test::Quote(got.key) + "=" +
               test::Quote(got.value) + " where " + test::Quote(want.key) + "=" +
               test::Quote(want.value) + " is";
      }
    }
  }
  return {};
}

TEST(ConcurrentLoads, FileCutAndRewrittenWhileItIsReadLoadsWhatItRead) {
  test::ScratchDir dir;
  const fs::path path = dir / "moving.ini";
  // Large enough to be parsed on several threads (two pieces of 2 Mi units), each section's
  // values its own.
  std::u16string text;
  const auto append = [&text](std::string_view ascii) { text.append(ascii.begin(), ascii.end()); };
  for (int s = 0; text.size() < std::size_t{4500} << 10; ++s) {
    const std::string number = std::to_string(s);
    append("[s" + number + "]\r\n");
    for (int k = 0; k < 30; ++k) {
      append("key" + std::to_string(k) + "=value");
      append(number);
      append("\r\n");
    }
  }
  ASSERT_EQ(inic::ParseThreadsFor(text.size() * 15 / 16) > 1,
            inic::platform::AvailableProcessors() > 1);
  const std::string bytes = "\xFF\xFE" + test::Utf16LeBytes(text);
  test::WriteBytes(path, bytes);

  // Emptied, then written again from the start, mostly far enough to be parsed on several
  // threads: every byte the file holds is the input's byte at that offset, so a load that reads
  // the whole file read a prefix of the input. (A cut at any other length lets a racing read see
  // zeros where the system clears the rest of the page at the cut.)
  std::jthread mover([&](const std::stop_token& stop) {
    std::minstd_rand random(32);
    while (!stop.stop_requested()) {
      const std::size_t length =
          random() % 4 == 0 ? bytes.size() : bytes.size() - random() % (bytes.size() / 16);
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(bytes.data(), std::streamsize(length));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
    }
  });
  CRaIniFile sequential;
  sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  // A few loads that succeed, each compared; a load that fails waits for the file to move on.
  int loaded = 0;
  for (int attempt = 0; attempt < 1000 && loaded < 2; ++attempt) {
    CRaIniFile document;
    if (!document.Open(dir.Wide("moving.ini").c_str())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ++loaded;
    EXPECT_EQ(FirstDifference(document.Sections(), sequential.Sections(), true), "")
        << "load " << loaded;
  }
  mover.request_stop();
  mover.join();
  RecordProperty("loaded", loaded);

  // And the whole file, held still.
  test::WriteBytes(path, bytes);
  CRaIniFile whole;
  ASSERT_TRUE(whole.Open(dir.Wide("moving.ini").c_str()));
  EXPECT_EQ(FirstDifference(whole.Sections(), sequential.Sections(), false), "");
}

}  // namespace
