// Separate documents on separate threads share no state; ThreadSanitizer checks these runs.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <inic/ini/ini_file.h>
#include "test_support.h"

namespace {

// Eight threads run at once, and thread t works on a text whose section and value both carry t, so
// content that strays between documents shows up as a wrong or missing value. The first test loads
// and queries in memory, while the second saves repeatedly into one shared directory and reopens
// the files after the join. Threads report through a vector sized before they start, each writing
// only its own element, which needs no lock.
TEST(ConcurrentDocuments, EachThreadLoadsAndQueriesItsOwnDocument) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      // The text starts with the UTF-8 byte order mark; for t = 3 the rest is "[s3]", then "k=v3".
      const std::string text =
          "\xEF\xBB\xBF[s" + std::to_string(t) + "]\nk=v" + std::to_string(t) + "\n";
      for (int round = 0; round < 100; ++round) {
        CRaIniFile document;
        if (!document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size())) ||
            document.GetString(test::U16("s" + std::to_string(t)).c_str(), u"k", u"") !=
                test::U16("v" + std::to_string(t))) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  // Joining comes first, so that the counters are read only after the last write to them.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace

namespace {

TEST(ConcurrentSaves, EachThreadSavesItsOwnDocumentBesideTheOthers) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  const test::ScratchDir dir;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &dir, &failures] {
      const std::string text =
          "\xEF\xBB\xBF[s" + std::to_string(t) + "]\nk=v" + std::to_string(t) + "\n";
      CRaIniFile document;
      if (!document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size()))) {
        ++failures[static_cast<std::size_t>(t)];
        return;
      }
      const std::u16string binary = dir.Wide("doc" + std::to_string(t) + ".bin");
      const std::u16string ini = dir.Wide("doc" + std::to_string(t) + ".ini");
      // Both names stay the same in every round, so later saves meet the files of earlier ones.
      for (int round = 0; round < kRounds; ++round) {
        // An exception that left the thread's function would end the whole process through
        // std::terminate, so it is counted as a failure instead.
        try {
          if (!document.SaveBinary(binary.c_str())) ++failures[static_cast<std::size_t>(t)];
        } catch (const std::exception&) {
          ++failures[static_cast<std::size_t>(t)];
        }
        // The flag is true in even rounds; round 99 comes last, so the file reopened below was
        // saved with false.
        if (!document.SaveAs(ini.c_str(), round % 2 == 0, nullptr)) {
          ++failures[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
  // Every save put its file in place, and no temporary is left among them.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // rfind with position 0 can match only at the start, so "doc0.bin" passes and a name beginning
    // with a dot fails.
    EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos) << entry.path();
    ++files;
  }
  // Two files for each of 8 threads make 16; a leftover under any other name would raise the
  // count.
  EXPECT_EQ(files, 2u * kThreads);
  // Each holds its own thread's document, not a neighbour's.
  for (int t = 0; t < kThreads; ++t) {
    const std::u16string section = test::U16("s" + std::to_string(t));
    const std::u16string value = test::U16("v" + std::to_string(t));
    CRaIniFile binary;
    ASSERT_TRUE(binary.LoadBinary(dir.Wide("doc" + std::to_string(t) + ".bin").c_str())) << t;
    EXPECT_EQ(binary.Sections().Count(), 1u) << t;
    EXPECT_EQ(binary.GetString(section.c_str(), u"k", u""), value) << t;
    CRaIniFile text;
    ASSERT_TRUE(text.Open(dir.Wide("doc" + std::to_string(t) + ".ini").c_str())) << t;
    EXPECT_EQ(text.Sections().Count(), 1u) << t;
    EXPECT_EQ(text.GetString(section.c_str(), u"k", u""), value) << t;
  }
}

}  // namespace
