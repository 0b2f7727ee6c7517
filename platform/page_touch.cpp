#include <inic/platform/page_touch.h>

#include <algorithm>
#include <atomic>

#include <inic/platform/helper_threads.h>

namespace inic::platform {

void TouchPages(void* data, std::size_t size, unsigned threads) {
  // Threads take runs of a huge page each, so that a thread held up elsewhere leaves the rest
  // to the others; a write every 4 KB reaches every page of any size the systems use.
  constexpr std::size_t kRun = std::size_t{2} << 20;
  constexpr std::size_t kPage = std::size_t{4} << 10;
  constexpr unsigned kMostThreads = 8;
  threads = std::min(threads, kMostThreads);
  if (threads < 2) return;
  auto* const bytes = static_cast<volatile char*>(data);
  std::atomic<std::size_t> next{0};
  const auto touch = [&] {
    for (std::size_t run = next.fetch_add(kRun); run < size; run = next.fetch_add(kRun)) {
      for (std::size_t i = run; i < std::min(run + kRun, size); i += kPage) bytes[i] = 0;
    }
  };
  const HelperThreads helpers(threads, touch);
  touch();
}

}  // namespace inic::platform
