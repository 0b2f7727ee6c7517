// Separate documents on separate threads share no state; ThreadSanitizer checks these runs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ini/ini_file.h"
#include "test_support.h"

namespace {

TEST(ConcurrentDocuments, EachThreadLoadsAndQueriesItsOwnDocument) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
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
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
